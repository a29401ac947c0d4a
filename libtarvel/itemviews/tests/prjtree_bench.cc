// Benchmark: build, lay out, draw and page through a tree of N items (default
// 100,000) in XmPrjTree and, in the same run, in Motif's XmContainer in
// outline mode with the same items. Usage:
//   itemviews_prjtree_bench [N] [pages] [seconds allowed per XmContainer phase]
#include <Xm/Xm.h>
#include <Xm/Container.h>
#include <Xm/IconG.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "itemviews/PrjTreeP.h"

// Times the tree first and the container second, in separate shells, and prints both in one table.
// main opens the display into app and dpy, and drain uses them to bring a phase to its end before
// the clock is read. The container's phases run under an alarm whose handler ends the process, so
// the tree's figures are printed and flushed before the container starts.
static XtAppContext app;
static Display *dpy;

// The steady clock has no fixed starting point, so just the difference between two readings means
// something.
static double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time (user, system), minor page faults and peak resident
// kilobytes of the process so far.
struct Usage { double user, sys; long faults, maxRss; };
static Usage usage() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  return {r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6, r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6,
          r.ru_minflt, r.ru_maxrss};
}

// Read by the signal handler, so it has to be set before the alarm is armed.
static const char *phase = "";

// Ends the run when a phase of the container takes longer than the limit.
static void tooLong(int) {
  char msg[160];
  int n = snprintf(msg, sizeof msg, "XmContainer: %s did not finish within the time limit\n", phase);
  // Writes directly and leaves with _exit, so buffered output would be lost; the callers flush
  // after their prints for this reason. A timeout ends with status 0, a failed write with 2.
  if (write(1, msg, n) < 0) _exit(2);
  _exit(0);
}

// A new alarm replaces the one before, so a phase gets the full limit. A limit of 0 means no
// limit.
static void startPhase(const char *name, unsigned limit) {
  phase = name;
  alarm(limit);
}

// Processes every pending event, then waits for the server to finish.
static void drain() {
  // Two quiet rounds in a row are needed, since the sync may bring events caused by the last
  // drawing; finding any starts the count again.
  for (int idle = 0; idle < 2;) {
    XSync(dpy, False);
    if (XtAppPending(app)) {
      while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
      idle = 0;
    } else
      idle++;
  }
}

// Item i's parent: 1,000 folders of 99 files each (shape of a large project).
static int parentOf(int i) { return i % 100 ? i - i % 100 : -1; }

// Wall times, and the processor time and page faults of the build.
struct Times { double build, layoutDraw, pages; int pageCount; double buildUser, buildSys; long buildFaults, buildKb; };

static Times benchPrjTree(Widget shell, int n, int maxPages) {
  Times t = {};
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget tree = XmCreateScrolledTreeList(shell, (String) "bench", a, 1);
  XtManageChild(tree);
  XtRealizeWidget(shell);
  drain();
  std::vector<t_node *> nodes(n);
  char label[32];
  Usage u0 = usage();
  double t0 = now();
  // Freezing keeps layout and drawing out of the build time.
  XmPrjTreeSetEditable(tree, False);
  for (int i = 0; i < n; i++) {
    snprintf(label, sizeof label, i % 100 ? "file%06d.c" : "folder%06d", i);
    // A parent has a lower index than its children, so its node exists already: item 205 goes
    // under 200, and 200 itself is a folder at the top.
    int p = parentOf(i);
    nodes[i] = XmPrjTreeAddItem(tree, p < 0 ? NULL : nodes[p], label, NULL, NULL,
                                i % 100 ? XmSLAM_UNDEFINED : XmSLAM_OPEN, NULL, NULL, NULL);
  }
  double t1 = now();
  Usage u1 = usage();
  t.buildUser = u1.user - u0.user;
  t.buildSys = u1.sys - u0.sys;
  t.buildFaults = u1.faults - u0.faults;
  // The peak never falls, so this counts growth beyond the earlier peak, not all memory the items
  // use.
  t.buildKb = u1.maxRss - u0.maxRss;
  XmPrjTreeSetEditable(tree, True);  // lays out and draws
  drain();
  double t2 = now();
  XmPrjTreePart *p = &((XmPrjTreeWidget)tree)->prj_tree;
  int pages = 0;
  // Stops when the last row is in view: with 100,000 rows and 40 visible, at top row 99,960,
  // unless maxPages comes first.
  while (pages < maxPages && p->topRow + p->numVisibleRows < p->visibleItems->count) {
    XmPrjTreeScroll(tree, 2);
    drain();
    pages++;
  }
  double t3 = now();
  t.build = t1 - t0;
  t.layoutDraw = t2 - t1;
  t.pages = t3 - t2;
  t.pageCount = pages;
  XtDestroyWidget(XtParent(tree));
  drain();
  return t;
}

static Times benchContainer(Widget shell, int n, int maxPages, unsigned limit) {
  Times t = {};
  Widget sw = XtVaCreateManagedWidget("sw", xmScrolledWindowWidgetClass, shell, XmNscrollingPolicy,
                                      XmAUTOMATIC, NULL);
  Widget c = XtVaCreateManagedWidget("container", xmContainerWidgetClass, sw, XmNlayoutType,
                                     XmOUTLINE, XmNselectionPolicy, XmSINGLE_SELECT, NULL);
  XtRealizeWidget(shell);
  drain();
  std::vector<Widget> items(n);
  char label[32];
  double t0 = now();
  startPhase("making the gadgets", limit);
  for (int i = 0; i < n; i++) {
    snprintf(label, sizeof label, i % 100 ? "file%06d.c" : "folder%06d", i);
    XmString s = XmStringCreateLocalized(label);
    int p = parentOf(i);
    // The gadgets are created unmanaged and managed together later, so layout falls into the next
    // phase.
    items[i] = XtVaCreateWidget("item", xmIconGadgetClass, c, XmNlabelString, s, XmNentryParent,
                                p < 0 ? NULL : items[p], XmNoutlineState, XmEXPANDED, NULL);
    XmStringFree(s);
  }
  double t1 = now();
  printf("XmContainer: %d gadgets made in %.3f s\n", n, t1 - t0);
  fflush(stdout);
  startPhase("layout and drawing", limit);
  XtManageChildren(items.data(), n);
  drain();
  double t2 = now();
  printf("XmContainer: laid out and drawn in %.3f s\n", t2 - t1);
  fflush(stdout);
  startPhase("paging", limit);
  Widget vbar = NULL;
  XtVaGetValues(sw, XmNverticalScrollBar, &vbar, NULL);
  int pages = 0;
  // Without a vertical bar no page is counted, and main prints 0.0 for the time per page.
  if (vbar) {
    for (; pages < maxPages; pages++) {
      int value, slider, inc, page, max;
      XtVaGetValues(vbar, XmNvalue, &value, XmNsliderSize, &slider, XmNincrement, &inc,
                    XmNpageIncrement, &page, XmNmaximum, &max, NULL);
      if (value + slider >= max) break;
      // The last page is cut to the highest value the bar allows, and True runs the callbacks that
      // move the contents.
      XmScrollBarSetValues(vbar, std::min(value + page, max - slider), slider, inc, page, True);
      drain();
    }
  }
  double t3 = now();
  // Cancels the alarm so that it cannot strike while main prints the results.
  alarm(0);
  t.build = t1 - t0;
  t.layoutDraw = t2 - t1;
  t.pages = t3 - t2;
  t.pageCount = pages;
  // not destroyed: tearing down this many gadgets takes longer than the run
  return t;
}

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 100000;
  int maxPages = argc > 2 ? atoi(argv[2]) : 200;
  unsigned limit = argc > 3 ? atoi(argv[3]) : 600;  // seconds per container phase
  signal(SIGALRM, tooLong);
  XtSetLanguageProc(NULL, NULL, NULL);
  Widget top = XtVaOpenApplication(&app, "PrjTreeBench", NULL, 0, &argc, argv, NULL,
                                   applicationShellWidgetClass, XmNwidth, 400, XmNheight, 600, NULL);
  dpy = XtDisplay(top);
  Widget s1 = XtVaAppCreateShell("tree", "PrjTreeBench", topLevelShellWidgetClass, dpy, XmNwidth,
                                 400, XmNheight, 600, NULL);
  Times a = benchPrjTree(s1, n, maxPages);
  XtDestroyWidget(s1);
  printf("%d items, 400x600 window\n", n);
  printf("%-22s %10s %14s %10s %8s %12s\n", "widget", "build s", "layout+draw s", "pages s",
         "pages", "ms/page");
  printf("%-22s %10.3f %14.3f %10.3f %8d %12.3f\n", "XmPrjTree", a.build, a.layoutDraw, a.pages,
         a.pageCount, a.pageCount ? 1000 * a.pages / a.pageCount : 0.0);
  // The peak is taken in kilobytes, hence the factor 1024 before dividing by the number of items.
  printf("XmPrjTree build: processor %.3f s user, %.3f s system; %ld page faults; %.0f resident bytes an item\n",
         a.buildUser, a.buildSys, a.buildFaults, 1024.0 * a.buildKb / n);
  fflush(stdout);
  Widget s2 = XtVaAppCreateShell("container", "PrjTreeBench", topLevelShellWidgetClass, dpy,
                                 XmNwidth, 400, XmNheight, 600, NULL);
  Times b = benchContainer(s2, n, maxPages, limit);
  printf("%-22s %10.3f %14.3f %10.3f %8d %12.3f\n", "XmContainer (outline)", b.build, b.layoutDraw,
         b.pages, b.pageCount, b.pageCount ? 1000 * b.pages / b.pageCount : 0.0);
  fflush(stdout);
  // Leaves without tearing down the widgets. _exit does not flush stdio, so the flush just before
  // it is needed.
  _exit(0);
}
