// Version of the editor library, for the program's -version output.
extern "C" const char *BrevLibraryVersion(void) { return "0.1.0"; }
