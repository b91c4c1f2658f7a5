// A scripted game for the vegetable bot's tests: the bot's calls go through
// veg_io to a FakeGame that decides, capture by capture, which of the bot's
// images are on the screen and where, hands out the scan's clusters, and
// records clicks, drags, sleeps, sounds and reports. The bot's fourteen
// images are stand-ins drawn here (small RGBA squares, one colour each).
#pragma once

#include "ScreenReaderCapture.h"
#include "TarnImageHandler.h"
#include "plantFinder.h"
#include "vegbotConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct FakeClick {
    int x, y;
    bool right;
    bool screen;  // screen position (else window position)
    int capture;  // captures made before the click
};

struct FakeGame {
    // Where an image shows on a given capture (counted from 0 before the
    // first capture); the default shows every image in `placed`.
    std::map<std::string, std::pair<int, int>> placed;
    std::function<bool(const std::string& name, int capture, int* x, int* y)> visible;
    std::vector<Cluster> scan_clusters;
    std::vector<FakeClick> clicks;
    std::vector<std::string> sounds, reports, scans;
    int captures = 0;
    long long slept_ms = 0;
    int drags = 0;
    bool shift = false, alt = false, control = false;
    // Any call past this many fails the test as a runaway loop.
    int call_limit = 100000;
    int calls = 0;

    std::map<std::string, std::unique_ptr<TarnImage>> images;
    std::map<const TarnImage*, std::string> names;
    std::vector<std::unique_ptr<u8[]>> pixels;

    // Forgets the script and the records; the stand-in images stay.
    void reset() {
        placed.clear();
        visible = nullptr;
        scan_clusters.clear();
        clicks.clear();
        sounds.clear();
        reports.clear();
        scans.clear();
        captures = 0;
        slept_ms = 0;
        drags = 0;
        shift = alt = control = false;
        calls = 0;
    }

    void tick() {
        if (++calls > call_limit)
            throw std::runtime_error("runaway loop in the bot");
    }

    const TarnImage* image(const std::string& name) {
        auto it = images.find(name);
        if (it != images.end())
            return it->second.get();
        // A 6 x 4 stand-in in a colour made from the name.
        unsigned colour = (unsigned)std::hash<std::string>()(name);
        std::unique_ptr<u8[]> px(new u8[6 * 4 * 4]);
        for (int i = 0; i < 6 * 4; i++) {
            px[i * 4 + 0] = (u8)colour;
            px[i * 4 + 1] = (u8)(colour >> 8);
            px[i * 4 + 2] = (u8)(colour >> 16);
            px[i * 4 + 3] = 255;
        }
        std::unique_ptr<TarnImage> img(new TarnImage{});
        img->data = px.get();
        img->size[0] = 6;
        img->size[1] = 4;
        img->bytesPerPixel = 4;
        pixels.push_back(std::move(px));
        const TarnImage* result = img.get();
        names[result] = name;
        images[name] = std::move(img);
        return result;
    }

    bool where(const TarnImage* img, int* x, int* y) {
        tick();
        if (!img)
            return false;
        const std::string& name = names.at(img);
        if (visible)
            return visible(name, captures, x, y);
        auto it = placed.find(name);
        if (it == placed.end())
            return false;
        *x = it->second.first;
        *y = it->second.second;
        return true;
    }

    int clicksRight() const {
        int n = 0;
        for (const FakeClick& c : clicks)
            n += c.right;
        return n;
    }
};

inline FakeGame*& fakeGame() {
    static FakeGame* game = nullptr;
    return game;
}

// The bot's calls bound to fakeGame().
inline VegIO fakeIO() {
    VegIO io;
    io.capture = [] {
        fakeGame()->tick();
        fakeGame()->captures++;
    };
    io.scan = [](PlantMode mode, int, const Cluster** found, int* count) {
        FakeGame* g = fakeGame();
        g->tick();
        g->captures++;
        g->scans.push_back(mode == PLANT_MODE_VEG ? "veg" : "other");
        *found = g->scan_clusters.empty() ? nullptr : g->scan_clusters.data();
        *count = (int)g->scan_clusters.size();
    };
    io.findImage = [](const TarnImage* img, int* x, int* y, int) { return fakeGame()->where(img, x, y); };
    io.findImageInRange = [](const TarnImage* img, int* x, int* y, int rx, int ry, int rw, int rh, int) {
        int fx, fy;
        if (!fakeGame()->where(img, &fx, &fy))
            return false;
        if (fx < rx || fy < ry || fx + img->size[0] > rx + rw || fy + img->size[1] > ry + rh)
            return false;
        *x = fx;
        *y = fy;
        return true;
    };
    io.diffScreen = [](const TarnImage* img, int x, int y, int) {
        int fx, fy;
        return fakeGame()->where(img, &fx, &fy) && fx == x && fy == y;
    };
    io.clickScreen = [](int x, int y, bool right) {
        fakeGame()->tick();
        fakeGame()->clicks.push_back({x, y, right, true, fakeGame()->captures});
    };
    io.clickWindow = [](int x, int y, bool right) {
        fakeGame()->tick();
        fakeGame()->clicks.push_back({x, y, right, false, fakeGame()->captures});
    };
    io.dragWindow = [](int, int, int, int) {
        fakeGame()->tick();
        fakeGame()->drags++;
    };
    io.sleep = [](unsigned ms) {
        fakeGame()->tick();
        fakeGame()->slept_ms += ms;
    };
    io.playSound = [](const char* name) { fakeGame()->sounds.push_back(name); };
    io.report = [](const char* text) {
        fakeGame()->tick();
        fakeGame()->reports.push_back(text);
    };
    io.keyHeld = [](VegKey key) {
        FakeGame* g = fakeGame();
        return key == VEG_KEY_SHIFT ? g->shift : key == VEG_KEY_ALT ? g->alt : g->control;
    };
    io.loadImage = [](const char* name) { return fakeGame()->image(name); };
    return io;
}

// A bot over a 1024 x 1024 capture whose working image has the same size, so
// a cluster at working (x - 1, 1023 - y) lies at bot position (x, y) while the
// player stands at (0, 0) with the view's centre at (0, 0). Images are loaded
// through the fake; the configuration has its defaults.
struct VegBotTest : ::testing::Test {
    FakeGame game;
    void SetUp() override {
        fakeGame() = &game;
        veg_io = fakeIO();
        runstate = RunState{};
        global_stats = VegStats{};
        config = VegConfig{130, 260, 430, 100, 2000, 0, 0, 0};
        vegApplyConfig();
        veg_state = VEG_SCREEN_RUNNING;
        max_plants = 4;
        num_refills = 10;
        num_plantings = 0;
        center_x = center_y = 0;
        chat_x = chat_y = 0;
        screen_w = screen_h = 1024;
        int_w = int_h = 1024;
        int_cap_w = int_cap_h = 1024;
        sizes_transform = 1.0f;
        veg_images = VegImages{};
        veg_images.aqueduct = game.image("Aqueduct.png");
        veg_images.fill_with_water = game.image("FillWithWater.png");
        veg_images.water_icon = game.image("IconWaterJugs.png");
        veg_images.seeds = game.image("Seeds.png");
        veg_images.water_these = game.image("WaterThese.png");
        veg_images.harvest_these = game.image("HarvestThese.png");
        veg_images.overwatered = game.image("YouOverwatered.png");
        veg_images.chat_border = game.image("ChatBorderUL.png");
        veg_images.chat_blotch = game.image("ChatBlotch.png");
        veg_images.chat_blotch2 = game.image("ChatBlotch2.png");
        veg_images.pick_up_the = game.image("PickUpThe.png");
        veg_images.this_is_a_carrot_bed = game.image("ThisIsACarrotBed.png");
        veg_images.overburdened = game.image("DoYouWantToDropSomething.png");
    }
    void TearDown() override {
        veg_io = vegDefaultIO();
        veg_images = VegImages{};
        fakeGame() = nullptr;
        int_w = int_h = 0;
        int_cap_w = int_cap_h = 0;
        screen_w = screen_h = 0;
        sizes_transform = 0;
    }
    // A cluster of count pixels at bot position (x, y).
    static Cluster at(int x, int y, int count) { return Cluster{x - 1, 1023 - y, count}; }
    // Slot i in use at (x, y) with state.
    static PlantState& slot(int i, int x, int y, int state) {
        PlantState& p = runstate.plant_state[i];
        p.x = x;
        p.y = y;
        p.state = state;
        p.detected = state;
        return p;
    }
};
