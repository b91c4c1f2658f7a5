// What the program says about itself: its version and the addresses the menu
// links to. The addresses and names are left empty until the operator of a
// release fills them in; an empty link is drawn but opens nothing, an empty
// web site is left out of the texts that name it.
#pragma once

// The version and the web site come from the build options PICKWELL_VERSION
// and PICKWELL_SITE.
#include "appRelease.h"

// The program's own version; the update check compares the server's text with it.
// (A test build of the program may give its own.)
#ifndef PICKWELL_VERSION
#define PICKWELL_VERSION PICKWELL_RELEASE_VERSION
#endif

// The serial the program release is published under, as decimal text ("0"
// for a build that is no release): no program update below it is installed.
// (A test build of the program may give its own.)
#ifndef PICKWELL_SERIAL
#define PICKWELL_SERIAL PICKWELL_RELEASE_SERIAL_TEXT
#endif

// The maker's web site, named in the update check's failure line and in the
// program update's question.
#define PICKWELL_SITE PICKWELL_RELEASE_SITE
// The maker's notice, the second line under "No newer version".
#define PICKWELL_NOTICE ""
// The feedback page, the chat channel's invitation and the wiki.
#define PICKWELL_FEEDBACK_URL ""
#define PICKWELL_CHAT_URL ""
#define PICKWELL_WIKI_URL ""
// The author's contact name and profile page on the Steam store.
#define PICKWELL_AUTHOR_NAME ""
#define PICKWELL_AUTHOR_URL ""
// The issue pages of the games' script collections: the game's name is
// appended to this address.
#define PICKWELL_SCRIPTS_ISSUES_URL ""
