// The door layer's main unit: the caller record, output to both sides, key
// input with the time limit and status line, start-up and shut-down, the
// sysop's hot keys and the text file display. Each part has its own header.
#pragma once

#include "handoff/caller.h"
#include "door/display.h"
#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "door/soutput.h"
#include "door/startup.h"
#include "door/status.h"
