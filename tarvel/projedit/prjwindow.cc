// The project window: shell, menu bar, tool bar, view areas, status area
// and drop-site bar, shown and hidden with the project's visibility.
#include <Xm/Xm.h>

#include "prjwin.h"

void PrjCollectViewState(ProjectWindow *)
{
}
