// The table of version-control back ends; filled as the back ends are written.
extern "C" {
extern const void *const VC_backends[];
const void *const VC_backends[] = {nullptr};
}
