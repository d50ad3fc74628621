#include "operators/ZOpCameraManipulate.h"

ZOpCameraManipulate::ZOpCameraManipulate(ZBaseView* view, int repeat, int capture, ZBaseOperator* orbit,
                                         ZBaseOperator* pan, ZBaseOperator* zoom, ZBaseOperator* relativeOrbit,
                                         bool mouseWheelZoom)
    : ZBaseOperator(view, repeat, capture), m_pOrbit(orbit), m_pPan(pan), m_pZoom(zoom),
      m_pRelativeOrbit(relativeOrbit), m_bMouseWheelZoom(mouseWheelZoom) {}

ZOpCameraManipulate::~ZOpCameraManipulate() {
  delete m_pOrbit;
  delete m_pPan;
  delete m_pZoom;
  delete m_pRelativeOrbit;
}
