#include "utility/ZUtility.h"

#include "zelvar/zc.h"

void ZUtility::CountShellData(long key, int* faces, int* points, int* faceIndices, int* tristrips) {
  if (points || faceIndices) {
    int p = 0, strips = 0, indices = 0;
    ZC_Show_Shell_By_Tristrips_Size(key, &p, &strips, &indices);
    if (points) *points = p;
    if (faceIndices) *faceIndices = indices;
  }
  if (faces) {
    *faces = 0;
    ZC_Show_Shell_Face_Count(key, faces);
  }
  if (tristrips) {
    *tristrips = 0;
    ZC_Show_Shell_Tristrip_Count(key, tristrips);
  }
}
