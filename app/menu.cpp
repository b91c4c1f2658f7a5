// The main menu.
#include "menu.h"

#include "Settings.h"
#include "TarnCamera.h"
#include "TarnFont.h"
#include "TarnFrame.h"
#include "TarnInput.h"
#include "TarnPrimitives.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "appInfo.h"
#include "appState.h"
#include "scriptUpdate.h"
#include "updateCheck.h"
#include "utilAssert.h"
#include "utilSystem.h"


static TarnTile* background;
static TarnTile* logo;
static TarnTile* admin_icon;  // only where the program can raise its rights
static TarnTile* chat_icon;
static unsigned motd_scroll;  // milliseconds accumulated

// A one-frame tile of the whole image; null when it does not load.
static TarnTile* loadPicture(const char* path) {
    TarnTileCreateOptions options;
    return TarnTile::CreateAndReturnTileEx(path, &options);
}

void menuInit() {
    background = loadPicture("data/graphics/ui/ButtonMid.png");
    logo = loadPicture("data/graphics/Crest.png");
    if (canElevate())
        admin_icon = loadPicture("data/graphics/admin.png");
    chat_icon = loadPicture("data/graphics/discord.png");
    updateCheckStart();
}

// Opens a configured address; an address left empty opens nothing.
static void openLink(const char* url) {
    if (url[0])
        tarnUIOpenURL(url);
}

void drawBG() {
    const TarnCamera2D* cam = tarnCameraGet2D();
    if (background)
        background->DrawStretchedColor(0, -0.02f * cam->y1, 0, cam->x1, 1.04f * cam->y1, 0, 0x282828FF, -1e20f);
}

void menuDoFrame(unsigned frame_ms) {
    drawBG();
    if (tarnUIButtonText(90, 10, 1, 140, 0xFFFFFFFF, "LUA Scripts", 0) || settingsGetLastGame())
        g_AppState = APP_STATE_SCRIPT_HOST;
    // Where the rights can be raised, a row for that comes first and the rows
    // below move down by 26 pixels.
    int shift = 0;
    if (canElevate()) {
        if (admin_icon)
            admin_icon->DrawScaledColor(32, 41, 10, 1, 1, 0xFFFFFFFF, 0);
        // The elevated copy takes over: this one ends as if Exit was pressed.
        if (tarnUIButtonText(25, 36, 1, 250, 0xFFFFFFFF, "  Run as Administrator", 0) && elevateRelaunch())
            tarnNotifyShouldQuit();
        shift = 26;
    }
    if (tarnUIButtonText(25, 36 + shift, 1, 250, 0xFFFFFFFF, "Feedback / Bugs", 0))
        openLink(PICKWELL_FEEDBACK_URL);
    if (chat_icon)
        chat_icon->DrawScaledColor(50, (float)(66 + shift), 10, 1, 1, 0xFFFFFFFF, 0);
    if (tarnUIButtonText(25, 62 + shift, 1, 250, 0xFFFFFFFF, "Discord Channel", 0))
        openLink(PICKWELL_CHAT_URL);
    displayContactInfo(88 + shift);
    displayMOTD(frame_ms);
}

// One line of the version block at y, moving y down by 19.
static void contactLine(int* y, const char* text) {
    tarnDefaultFont()->DrawSizedColor(nullptr, 7, (float)(*y + 2), 2, 15, 15, 0xFFFFFFFF, text);
    *y += 19;
}

// A line of the version block wrapped at the window's edge, moving y down by
// its height.
static void contactWrapped(int* y, const char* text) {
    float width = tarnCameraGet2D()->x1 - 14;
    int h = tarnDefaultFont()->DrawSizedColorWrapped(nullptr, 7, (float)(*y + 2), 2, width, 0, 15, 15, 0xFFFFFFFF, text,
                                                     TARN_FONT_SORT_LINE_BOTTOM);
    *y += (h > 15 ? h : 15) + 4;
}

void displayContactInfo(int y) {
    const TarnCamera2D* cam = tarnCameraGet2D();
    char line[1200];
    y += 20;
    switch (updateCheckGetResult()) {
    case UPDATE_CHECK_NONE: break;
    case UPDATE_CHECK_RUNNING: contactLine(&y, "Checking for updates..."); break;
    case UPDATE_CHECK_FAILED:
        // The cause first, then where the program can be had by hand.
        contactWrapped(&y, updateCheckFailedText(updateCheckGetNewestVersionString()).c_str());
        if (PICKWELL_SITE[0]) {
            snprintf(line, sizeof(line), "Go to %s", PICKWELL_SITE);
            contactLine(&y, line);
        }
        break;
    case UPDATE_CHECK_CURRENT:
        snprintf(line, sizeof(line), "Pickwell v%s (No newer version)", PICKWELL_VERSION);
        contactLine(&y, line);
        contactLine(&y, PICKWELL_NOTICE);
        if (logo)
            logo->DrawScaledColor(10, cam->y1 - logo->GetTileHeight() * 0.5f / 2 - 10, 1, 0.5f, 0.5f, 0xFFFFFF80, 0);
        break;
    case UPDATE_CHECK_NEWER:
        snprintf(line, sizeof(line), "Pickwell installed version: %s", PICKWELL_VERSION);
        contactLine(&y, line);
        snprintf(line, sizeof(line), "Pickwell latest version: %s", updateCheckGetNewestVersionString());
        contactLine(&y, line);
        y += 4;
        if (admin_icon && !testHasAccess())
            admin_icon->DrawScaledColor(52, (float)(y + 5), 10, 1, 1, 0xFFFFFFFF, 0);
        if (tarnUIButtonText(45, y, 1, 230, 0xFFFFFFFF, "  Update Pickwell", 0))
            startUpdateBase(updateCheckGetNewestVersionString());
        if (cam->y1 < 500)
            return;
        y += 30;
        break;
    case UPDATE_CHECK_NO_PROGRAM:
        // A newer release this system cannot take: said once, with where the
        // program can be had by hand, and no button.
        snprintf(line, sizeof(line), "Pickwell installed version: %s", PICKWELL_VERSION);
        contactLine(&y, line);
        snprintf(line, sizeof(line), "Pickwell latest version: %s", updateCheckGetNewestVersionString());
        contactLine(&y, line);
        contactWrapped(&y, updateNoProgramText().c_str());
        if (PICKWELL_SITE[0]) {
            snprintf(line, sizeof(line), "Go to %s", PICKWELL_SITE);
            contactLine(&y, line);
        }
        break;
    default: assertf_util(0, "0"); break;
    }
    prnt(nullptr, 15, y, 1, 0.68f, 0.68f, (int)0xCF7FFFCF, "Other Links:");
    struct Link {
        const char* label;
        const char* url;
    };
    char steam_label[256];
    snprintf(steam_label, sizeof(steam_label), "  Steam: %s", PICKWELL_AUTHOR_NAME);
    const Link links[] = {{"  Wiki on GitHub", PICKWELL_WIKI_URL}, {steam_label, PICKWELL_AUTHOR_URL}};
    int row_y = y + 17;
    for (const Link& link : links) {
        if (tarnMouseClick(15, row_y, 100, 17, 1, nullptr, nullptr))
            openLink(link.url);
        int colour = tarnMouseOver(15, row_y, 100, 17, nullptr, nullptr) ? 0x4040FFFF : (int)0xCF7FFFCF;
        prnt(nullptr, 15, row_y, 1, 0.68f, 0.68f, colour, "%s", link.label);
        row_y += 17;
    }
}

void displayMOTD(unsigned frame_ms) {
    const TarnCamera2D* cam = tarnCameraGet2D();
    motd_scroll += frame_ms;
    int x = (int)cam->x1 - (int)(motd_scroll / 10);
    int y = (int)(cam->y1 - 61);
    const char* url = motdGetURL();
    int colour = 0xFFFFFFFF;
    if (url[0]) {
        colour = 0x5050FFFF;
        if (tarnMouseClick(0, y, (int)cam->x1, 22, 1, nullptr, nullptr))
            tarnUIOpenURL(url);
        else if (tarnMouseOver(0, y, (int)cam->x1, 22, nullptr, nullptr))
            colour = (int)0x800080FF;
    }
    int w =
        tarnDefaultFont()->DrawSizedColor(nullptr, (float)(x + 2), (float)(y + 2), 2, 18, 18, colour, motdGetString());
    if (x < -w)
        motd_scroll = 0;
    if (url[0])
        drawLine((float)(x + 2), (float)(y + 19), (float)(x + 2 + w), (float)(y + 19), 1, 1.5f, 1, colour);
    tarnCameraSet2DScreenDPIAware();
}
