// Client of the varn server: the host-wide list of projects with their
// users and locks, kept by a server on the loopback address (UDP).
#pragma once

#include <X11/Intrinsic.h>
#include <cstdint>

// Called once per entry of a changed list: path, access mode (0..7),
// flags (VARN_ENTRY or VARN_REMOVED, plus VARN_FIRST / VARN_LAST), the
// value given to VarnOpen, locked, user limit, users. An empty list is one
// call with a NULL path.
typedef void (*VarnNotifyProc)(const char *path, int mode, int flags, void *value, int locked, int limit,
                               int users);

enum { VARN_FIRST = 0x80, VARN_LAST = 0x100, VARN_ENTRY = 0x200, VARN_REMOVED = 0x400 };

struct VarnProjectEntry {
    char *path;
    int access;
    int locked;
    int removed;
    int limit;
    int users;
    int lockedByMe;  // the lock is this user's
};

extern uint16_t appVarnPort;  // UDP port of the server (default 9090)
extern int varnWaitMs;        // longest wait for one datagram (5000)

int VarnOpen(VarnNotifyProc callback, void *value);
void VarnClose(void);
int VarnSocket(void);
void VarnPing(void);
int VarnAnswered(void);
// How many datagrams the server has sent so far: a ping was answered when
// it grew.
unsigned long VarnReceived(void);
void VarnInput(XtPointer, int *, XtInputId *);
int VarnAddProject(const char *path);
int VarnLockProject(const char *path);
int VarnUnlockProject(const char *path);
int VarnRemoveProject(const char *path);
char *VarnGetError(void);  // malloc'd copy of the last error text, or NULL
// VarnClaimLock asks the server for the lock also when the list shows it
// as this user's (another program of the user may hold it). After a
// refused lock VarnLockHolderGone tells whether the server reported the
// holder gone (its program no longer runs); VarnTakeOverLock then releases
// that lock and locks the project for this client. 0 on success, else -1.
int VarnClaimLock(const char *path);
int VarnLockHolderGone(void);
int VarnTakeOverLock(const char *path);

// The client's copy of the list (count -1 before any list).
int VarnListCount(void);
const VarnProjectEntry *VarnListEntry(int index);
