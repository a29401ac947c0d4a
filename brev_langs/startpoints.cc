// The table of language modules; filled as the modules are written.
extern "C" {
extern const void *const StartPoints[];
const void *const StartPoints[] = {nullptr};
}
