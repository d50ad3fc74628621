#include "animation/TK_Bhv_XML.h"

#include <string>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "io/TK_Dispatch_XML.h"

TK_Status TK_Bhv_XML::Execute(BStreamFileToolkit& tk) {
  // The block may hold zero bytes; the document ends at the first.
  const std::string text(m_xml.c_str());
  if (!m_pModel || text.find("<Animdef") == std::string::npos) return TK_Normal;
  m_pModel->GetDispatchXML()->StopIteration();
  if (!ZBhvBehaviorManager::ProcessXMLData(m_pModel, text.c_str()))
    return tk.Error("the animation document of the file is malformed");
  return TK_Normal;
}

TK_Status TK_Bhv_XML::Interpret(BStreamFileToolkit&, long, int) {
  if (!m_pModel) return TK_Normal;
  ZUtilityXMLGenerator generator;
  m_pModel->GetBhvBehaviorManager()->Serialize(&generator);
  generator.Finalize();
  // The terminator Finalize adds is not part of the document.
  SetXML(generator.GetBufferSize() - 1, generator.GetBuffer());
  return TK_Normal;
}
