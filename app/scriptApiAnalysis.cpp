// The scripting API's screen analysis functions: the plant finder's blobs as
// window points (papyrus, silt and custom colours), way out and pixel art.
// Each reads and checks its arguments and raises before the analysis runs;
// results live in module buffers, so a raised error leaks nothing.
#include "ScreenReaderCapture.h"
#include "TarnCamera.h"
#include "luaDrivenRegister.h"
#include "scriptApiArgs.h"
#include "scriptContext.h"
#include "screenAnalysis.h"
#include "utilColor.h"

// Runs the plant finder in mode with the arguments min size, max size, show
// debug and half size at 1..4, and pushes the points or nil.
static int plantPoints(lua_State* L, PlantMode mode, const char* function) {
    ScriptResults results(L);
    int min_size = argInt(L, 1), max_size = argInt(L, 2), half_size = argInt(L, 4);
    bool show_debug = argInt(L, 3) != 0;
    static int points[ANALYZE_PLANTS_MAX_POINTS][2];
    bool captured = false;
    int n = analyzePlants(mode, min_size, max_size, half_size, points, ANALYZE_PLANTS_MAX_POINTS, &captured);
    if (!captured)
        luaErrorf(L, SCRIPT_ERR_ANALYSIS_CAPTURE, function);
    if (show_debug) {
        displayPlantDebug();
        tarnCameraSet2DScreenDPIAware();
    }
    if (!n) {
        lua_pushnil(L);
        return results.count();
    }
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; i++) {
        pushPoint(L, points[i][0], points[i][1]);
        lua_rawseti(L, -2, i + 1);
    }
    return results.count();
}

static int lsAnalyzePapyrus(lua_State* L) {
    return plantPoints(L, PLANT_MODE_PAPYRUS, "lsAnalyzePapyrus");
}

static int lsAnalyzeSilt(lua_State* L) {
    return plantPoints(L, PLANT_MODE_SILT, "lsAnalyzeSilt");
}

static int lsAnalyzeCustom(lua_State* L) {
    Color lo = colorFromInt((u32)argInt(L, 5)), hi = colorFromInt((u32)argInt(L, 6));
    findPlantsSetOptions(lo.rgba, hi.rgba, argFlag(L, 7));
    return plantPoints(L, PLANT_MODE_CUSTOM, "lsAnalyzeCustom");
}

static void setField(lua_State* L, const char* key, s64 value) {
    lua_pushinteger(L, (lua_Integer)value);
    lua_setfield(L, -2, key);
}

static int lsAnalyzeWayOut(lua_State* L) {
    ScriptResults results(L);
    scriptNeedCapture(L, "lsAnalyzeWayOut");
    ScriptRect r = argRect(L, 1);
    const WayOutRegion* regions = nullptr;
    int n = analyzeWayOut(captureView(), r.x, r.y, r.w, r.h, &regions);
    if (!n) {
        lua_pushnil(L);
        return results.count();
    }
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; i++) {
        lua_createtable(L, 0, i ? 3 : 6);
        setField(L, "x", regions[i].x);
        setField(L, "y", regions[i].y);
        setField(L, "count", regions[i].count);
        if (i == 0) {
            setField(L, "r", regions[i].r);
            setField(L, "g", regions[i].g);
            setField(L, "b", regions[i].b);
        }
        lua_rawseti(L, -2, i + 1);
    }
    return results.count();
}

static int lsAnalyzePixelArt(lua_State* L) {
    ScriptResults results(L);
    scriptNeedCapture(L, "lsAnalyzePixelArt");
    ScriptRect r = argRect(L, 1);
    int now = 0, recent = 0;
    analyzePixelArt(captureView(), r.x, r.y, r.w, r.h, &now, &recent);
    lua_pushinteger(L, now);
    lua_pushinteger(L, recent);
    return results.count();
}

const luaL_Reg script_api_analysis_functions[] = {
    {"lsAnalyzePapyrus", lsAnalyzePapyrus},   {"lsAnalyzeSilt", lsAnalyzeSilt},
    {"lsAnalyzeCustom", lsAnalyzeCustom},     {"lsAnalyzeWayOut", lsAnalyzeWayOut},
    {"lsAnalyzePixelArt", lsAnalyzePixelArt}, {nullptr, nullptr},
};
