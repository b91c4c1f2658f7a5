// The 3D draw list and materials. Code queues 3D objects (or ad-hoc polygons
// and quads) with a position and a rotation into a per-frame list; the frame
// render sorts it (opaque items in queue order, then depth-sorted items
// farthest first) and hands it to the renderer's 3D slot, and the end of the
// frame recycles the entries and frees the frame's temporary geometry.
// Materials, loaded from small text files, name the textures of a surface and
// scroll them a little every frame. Main thread only; nothing locks.
#pragma once

#include "TarnSpriteList.h"
#include "utilTypes.h"

struct Arena;
struct ParseInfo;
class TarnShader;
struct TarnTexture;
struct TarnRender3DObject;

// One vertex, handed to GL as it is (48 bytes).
struct TarnVertex {
    float pos[3];
    float uv[2];
    float normal[3];
    float color[4];  // red, green, blue, alpha in 0 .. 1
};
static_assert(sizeof(TarnVertex) == 48, "TarnVertex is handed to GL as 48-byte vertices");

// One animation key: a time and a value, or for rotation keys an axis and an
// angle (radians).
struct AnimKeyFrame {
    float time;  // seconds
    float value[4];
};

// A texture scroll: the offset advances by rate every second.
struct TextureScroll {
    const char* texture;  // pooled name of the material texture it moves
    float rate[2];        // texture units per second in u and v
    float scale[2];       // 0 reads as 1
    float range[4];
    float offset[2];  // advanced by materialUpdateAll; starts at 0
};

// The most textures a material keeps (the texture units the renderers bind).
#define MATERIAL_MAX_TEXTURES 8

struct Material {
    char* name;               // path with forward slashes, without extension
    char** texture_names;     // growable; one per Texture line
    TarnTexture** textures;   // growable; the names that loaded, at most 8
    TextureScroll** scrolls;  // growable
    TarnShader* shader;       // null: the renderer chooses
    float shader_param[4];
};

// A material file: a list of Material blocks.
struct Materials {
    Material** materials;
};

extern ParseInfo parse_TextureScroll[];
extern ParseInfo parse_Material[];
extern ParseInfo parse_Materials[];

// A draw call over consecutive triangles of a sub-object.
struct Tarn3DBatch {
    Material* material;  // null: the white texture
    int first_triangle;
    int triangle_count;
};

struct Tarn3DSubObject {
    const char* name;
    int vertex_count;
    TarnVertex* vertices;
    int triangle_count;
    int (*triangles)[3];              // vertex indices
    Tarn3DBatch** batches;            // growable
    float anim_time;                  // seconds, wrapped into the period
    float anim_period;                // seconds
    AnimKeyFrame** translation_keys;  // growable; none or at least two
    AnimKeyFrame** rotation_keys;     // growable; axis-angle keys
    DrawMode draw_mode;
    float rotation[3][3];
    float translation[3];
    bool use_vertex_colors;
    bool geometry_dirty;                // the renderer uploads the geometry again
    TarnRender3DObject* render_object;  // the renderer's copy; null until made
};

struct Tarn3DObject {
    Tarn3DSubObject** sub_objects;  // growable
};

// One queued item.
struct DrawListEntry {
    int tag;  // -1 draws every sub-object, else only that index
    Tarn3DObject* object;
    float model[4][4];  // rotation rows each followed by 0, then position and 1
    TextureScroll** scrolls;
    float color[4];
    bool depth_sorted;
    float depth;   // clip-space z of the position (larger is farther); -1 when not sorted
    int sequence;  // list length right after queueing
};

// Every material loaded so far (growable), kept until the process ends.
extern Material** loaded_materials;

// The frame arena of the engine state, created with 131,072-byte blocks on
// first use. Never null.
Arena* drawListArena();

// Queues object at position with rotation (rows), per-item scrolls (may be
// null), colour (null: white), the sub-object tag and depth sorting. object
// and scrolls must live until the end of the frame.
void drawListQueueObject(Tarn3DObject* object, const float position[3], const float rotation[3][3],
                         TextureScroll** scrolls, const float* color, int tag, bool depth_sorted);
// Queues the convex polygon of vert_count vertices (at least 3: check
// "vert_count >= 3") as a fan around vertex 0, copied into the frame arena.
// Null colour: the vertices' own colours. material may be null (white).
void drawListQueuePolygon(int vert_count, const TarnVertex* vertices, const float position[3],
                          const float rotation[3][3], Material* material, const float* color, bool depth_sorted,
                          bool reverse_winding);
// As drawListQueuePolygon, queued twice, once with each winding.
void drawListQueuePolygonDoubleSided(int vert_count, const TarnVertex* vertices, const float position[3],
                                     const float rotation[3][3], Material* material, const float* color,
                                     bool depth_sorted);
// Queues the quad p0..p3 (three floats each) at their centre with texture
// coordinates (0, 0), (1, 0), (1, 1), (0, 1) and colour 0xRRGGBBAA.
void drawListQueueQuad(const float* p0, const float* p1, const float* p2, const float* p3, Material* material,
                       unsigned color, bool depth_sorted);
// Sorts the list and calls gr3dDraw with it and the view of the engine state
// (aspect setting, look-at, light); keeps the view-projection it computed.
void drawListDraw();
// Recycles the entries, releases the render objects of the objects on the
// release list and clears the frame arena. Runs at the end of every frame.
void drawListFinished();
// qsort order of two DrawListEntry*: opaque items by sequence, then
// depth-sorted items by descending depth; 0 for equal items.
int drawListCompare(const void* a, const void* b);

// Advances the key-frame animation of every sub-object by elapsed_ms. A period
// of 0 or below never wraps.
void tarn3DObjectUpdate(Tarn3DObject* object, unsigned elapsed_ms);
// Marks every sub-object's geometry dirty.
void tarn3DObjectDataDirty(Tarn3DObject* object);
// Puts object on the end-of-frame release list; object stays its owner's.
void tarn3DObjectRelease(Tarn3DObject* object);
// The key interval around time in keys (none or at least two): before and
// after, and fraction between them clamped to at most 1 (1 for equal key
// times). With no keys, before and after are null and fraction 0.
void interpKeyFrames(AnimKeyFrame** keys, float time, float& fraction, AnimKeyFrame*& before, AnimKeyFrame*& after);

// The material of name (slashes either way, any extension, any letter case),
// loaded from "<name without extension>.txt" on first use. Without that file,
// a material whose only texture is name as given. Never null; name must not be.
Material* materialFind(const char* name);
// Parses the material file file into a new material called name with its
// textures loaded; null when the file holds no material. More than one
// material is reported and the first is used.
Material* materialLoad(const char* file, const char* name);
// Loads the textures the names give (at most 8; a name of 4,096 bytes or more,
// or one that does not load, is reported and left out).
void materialLoadTextures(Material* material);
// Frees what the material owns and the record (the textures stay registered).
// Null does nothing.
void materialDestroy(Material* material);
// The reload callback: reloads in place every loaded material named by path
// when path ends in ".txt".
void materialReloadCallback(const char* path);
// Advances every loaded scroll's offset by its rate times elapsed_ms / 1000.
void materialUpdateAll(unsigned elapsed_ms);
