// Version of the toolkit library, for the program's -version output.
extern "C" const char *XjtLibraryVersion(void) { return "0.1.0"; }
