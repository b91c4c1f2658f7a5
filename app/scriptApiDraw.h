// The scripting API's text and drawing functions and the view of the last
// capture; the widget entry points live in scriptApiWidgets.h and are listed
// with these in script_api_text_functions. Main thread only.
#pragma once

#include "ScreenReaderCapture.h"
#include "TarnFont.h"
#include "utilTypes.h"

struct TarnTile;

// The style of lsPrint and lsPrintWrapped: all zero but colour 0xFFFFFFFF at
// process start and at every run's start (scriptApiTextStyleReset);
// lsFontShadow changes its glow.
extern TarnFontStyle script_font_style;

// Side of the capture view's texture for a capture side of n pixels: the
// largest power of two not above n, at most 512; 0 when n is below 1.
int screengrabSide(int n);
// Fills rgb (w * h * 3 bytes; w, h at least 1) with view sampled down to w x h:
// row r holds capture row floor((h - 1 - r) * view.h / h) counted from the
// bottom, column j capture column floor(j * view.w / w), each as red, green,
// blue; so the rows run from the capture's top to its bottom. view must hold
// pixels.
void screengrabSample(const CaptureView& view, int w, int h, u8* rgb);
// The texture lsShowScreengrab shows, null before its first build or after a
// capture made since. Built again by the first lsShowScreengrab after each
// capture; never dropped at a run's start.
TarnTile* scriptScreengrabTile();
