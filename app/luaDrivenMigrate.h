// Clean-up after the old layout of the working folder, in which image files
// lay in the folder tree now kept under images/: every file X for which
// images/X also exists and holds the same bytes is deleted, and X's folder too
// when that leaves it empty. Nothing in the program starts it. Main thread only.
#pragma once

// Shows one progress text (the window's frame, or a test's record).
typedef void (*MigrateProgress)(const char* text);

// Runs the clean-up in the working folder, drawing its progress in the
// program's window, which must exist.
void moveRootFiles();
// The same with progress going to progress (null: nowhere): it receives
// "Finalizing installation..." first and "Checking files (done/total)..." at
// most every 100 ms. Names under images/ and pairs that are one file on disk
// are left alone; empty files are kept.
void moveRootFilesWith(MigrateProgress progress);
