/*
 * Hides texts that would overlap others while a segment tree is drawn. With the filter on, the
 * tree callback draws the tree once while the text and segment callbacks hold back copies of what
 * they are given. The held-back texts are then drawn nearest first, each on condition that its
 * rectangle finds room in a quadtree, and the annotations follow. Two file-level pointers carry
 * the state between the callbacks: they point at vectors on the stack of the running update, and
 * null means that nothing is being collected. The callback names must be registered before the
 * filter is switched on.
 */
#include "rendering/ZImHideOverlappedText.h"

#include <algorithm>
#include <vector>

#include "markup/ZUtilityAnnotation.h"
#include "rendering/ZImManager.h"
#include "rendering/ZQuadTree.h"

namespace {

// Both pointers are the node's own copies, made when the text was held back; update frees them
// after draw_text has finished with them.
struct TextNode {
  ZIC_Text_Info_s* text;
  zic_rendition_s* rendition;
  float z;
};
struct AnnotationNode {
  ZIC_Segment_Info_s* segment;
  zic_rendition_s* rendition;
};

// Present only while a filtered tree is drawn; newest first.
std::vector<TextNode>* g_texts = nullptr;
std::vector<AnnotationNode>* g_annotations = nullptr;

}  // namespace

bool ZImHideOverlappedText::m_bFilterOn = false;

void ZImHideOverlappedText::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback("ZImHideOverlappedText_defer_text", reinterpret_cast<void*>(&defer_text), "draw text");
  // This name begins with ZIM rather than ZIm. FilterOn spells it the same way, and the two must
  // stay identical for the callback to be found.
  m->RegisterOneCallback("ZIMHideOverlappedText_defer_annotation", reinterpret_cast<void*>(&defer_annotation),
                         "draw segment");
  m->RegisterOneCallback("ZImHideOverlappedText_update", reinterpret_cast<void*>(&update), "draw segment tree");
}

void ZImHideOverlappedText::FilterOn() {
  m_bFilterOn = true;
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->SetCallback("draw text", "ZImHideOverlappedText_defer_text");
  m->SetCallback("draw segment", "ZIMHideOverlappedText_defer_annotation");
  m->SetCallback("draw segment tree", "ZImHideOverlappedText_update");
}

void ZImHideOverlappedText::FilterOff() {
  m_bFilterOn = false;
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->UnSetOneCallback("draw text");
  m->UnSetOneCallback("draw segment");
  m->UnSetOneCallback("draw segment tree");
}

void ZImHideOverlappedText::update(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  // A filtered tree inside a filtered tree: the outer one collects.
  if (g_texts || g_annotations) {
    ZIC_Draw_Segment(r, info);
    return;
  }
  std::vector<TextNode> texts;
  std::vector<AnnotationNode> annotations;
  g_texts = &texts;
  g_annotations = &annotations;
  ZIC_Draw_Segment(r, info);
  // Has to run before the pointers are cleared, since draw_text reads the texts through g_texts.
  draw_text(r);
  g_texts = nullptr;
  g_annotations = nullptr;
  for (TextNode& n : texts) {
    ZIC_Free_Text_Info(n.text);
    ZIC_Free_Rendition(n.rendition);
  }
  // Notes last, in the reverse order of their holding back, unfiltered.
  for (AnnotationNode& n : annotations) {
    ZIC_Draw_Segment(n.rendition, n.segment);
    ZIC_Free_Rendition(n.rendition);
    ZIC_Free_Segment_Info(n.segment);
  }
}

void ZImHideOverlappedText::defer_text(const zic_rendition_s* r, const ZIC_Text_Info_s* info) {
  if (!g_texts) {
    ZIC_Draw_Text(r, info);
    return;
  }
  if (ZIC_Show_Text_Length(info) == 0) return;
  float x, y, z;
  ZIC_Show_Text_Position(info, &x, &y, &z);
  // Inserting at the front puts later texts first, and the stable sort keeps that order, so of two
  // texts with equal z the later one claims its place first.
  g_texts->insert(g_texts->begin(), TextNode{ZIC_New_Text_Info(info), ZIC_New_Rendition(r), z});
}

void ZImHideOverlappedText::defer_annotation(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  if (g_texts && g_annotations && ZUtilityAnnotation::IsAnnotation(ZIC_Show_Segment_Key(info))) {
    g_annotations->insert(g_annotations->begin(), AnnotationNode{ZIC_Copy_Segment_Info(info), ZIC_New_Rendition(r)});
    return;
  }
  ZIC_Draw_Segment(r, info);
}

void ZImHideOverlappedText::draw_text(const zic_rendition_s* r) {
  if (!g_texts || g_texts->empty()) return;
  std::vector<TextNode*> order;
  order.reserve(g_texts->size());
  for (TextNode& n : *g_texts) order.push_back(&n);
  // Nearer texts (smaller z) first.
  std::stable_sort(order.begin(), order.end(), [](const TextNode* a, const TextNode* b) { return a->z < b->z; });
  int left = 0, right = 0, bottom = 0, top = 0;
  ZIC_Show_Window_Extent(r, &left, &right, &bottom, &top);
  ZQuadTree tree(static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right),
                 static_cast<float>(top), 0, false, true);
  for (TextNode* n : order) {
    float bx = 0, by = 0, bz = 0, x = 0, y = 0, z = 0;
    ZIC_Show_Text_Baseline(n->text, &bx, &by, &bz);
    const float size = ZIC_Show_Text_Final_Font_Size(n->text);
    ZIC_Show_Text_Position(n->text, &x, &y, &z);
    // The box spans the baseline's x extent and one font size upwards: position (100, 50),
    // baseline x 60 and size 12 give (100, 50) to (160, 62).
    ZQuadTreeItem item(x, y, x + bx, y + size, nullptr);
    if (tree.Insert(&item) == ZQuadtreeInserted) ZIC_Draw_Text(n->rendition, n->text);
  }
}
