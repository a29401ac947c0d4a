/*
 * vc_cfg.h: the tool configuration model as the plug-in uses it (its option
 * tools are templates of the model), and the menu records.
 *
 * The plug-in does not carry the model's code: the functions are resolved
 * from libtarvel, which the host program loads before the plug-in.
 */
#ifndef VC_CFG_H
#define VC_CFG_H

#include "toolkit/idecfg.h"
#include "toolkit/menus.h"

#endif
