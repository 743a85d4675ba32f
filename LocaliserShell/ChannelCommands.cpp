/*
 * Dispatches the records that arrive on a driver object's channel and writes control-data XML. A
 * record is offered to the driver's own handler first, when there is one; what that declines goes
 * to the common dispatcher together with the document builder. ControlDataDocument only collects
 * elements in Add and does all its writing in Text(), while FormatOrDash turns numbers into
 * element texts.
 */
#include "LocaliserShell/ChannelCommands.h"

#include "Platform/Xml/XmlDocument.h"
#include "BasicLib/MDebugOutput.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MRaise.h"
#include "DeviceDriver/DriversIpc.h"

namespace {

constexpr char16_t kWriterFailure[] =
    u"LocalizerDriver: Something went wrong when compiling the list of various settings requested by the "
    u"localizer controls.";

}  // namespace

ShellChannelCommands::ShellChannelCommands(const LocaliserShellIdentity& identity, const void* object,
                                           DriverDataBuilder driverData, DriverCodes driverCodes)
    : m_object(object),
      m_driverData(std::move(driverData)),
      m_driverCodes(std::move(driverCodes)),
      m_location(identity.driverClassName, "HandleCommand") {}

void ShellChannelCommands::HandleCommand(uint32_t code, const std::string& text) {
  if (m_driverCodes) {
    std::optional<int32_t> result;
    {
      MDiagnosticsObjectScope scope(m_location, m_object, static_cast<int32_t>(code), 0);
      result = m_driverCodes(code, text);
    }
    // An empty result means the driver does not take this code, so the record goes on to the
    // common dispatcher. A result of 0 ends here as handled; 5, say, raises with ResponseResult 5.
    if (result.has_value()) {
      if (*result != 0) {
        RaiseRootError(m_location, m_object, __LINE__, u"HANDLING_IPC_COMMAND_FAILED", u"ResponseResult", *result);
      }
      return;
    }
  }
  Zelto::DriversIpcLib::HandleDriverIpcCommand(m_location, m_object, code, text, m_driverData);
}

ControlDataDocument::ControlDataDocument(const char16_t* rootName, const char16_t* version)
    : m_root(rootName), m_version(version) {}

void ControlDataDocument::Add(const char16_t* name, const MString& text, const char16_t* type) {
  // Only the text is held as an MString; name and type stay bare pointers, so they must outlive
  // the last Text() call, as literals do.
  m_elements.push_back(Element{name, text, type});
}

MString ControlDataDocument::Text() const {
  Platform::XmlDocument document;
  // The chain stops at the first step that fails. IntoElem comes last so that the loop's elements
  // land inside the root.
  bool written = document.AddProcInst(u"xml", u"version=\"1.0\" encoding=\"UTF-8\"") && document.AddElem(m_root) &&
                 document.SetAttrib(u"version", m_version) && document.IntoElem();
  for (const Element& element : m_elements) {
    if (!written) break;
    written = document.AddElem(element.name, element.text.Str()) && document.SetAttrib(u"type", element.type);
  }
  if (!written) WriteDebugOutput(__FILE__, u"ControlDataDocument::Text", MString(kWriterFailure));
  return MString(document.GetDoc());
}

MString FormatOrDash(bool condition, const char16_t* format, double value) {
  if (!condition) return MString(u"-");
  MString text;
  text.Format(format, value);
  return text;
}

MString FormatOrDash(bool condition, const char16_t* format, int32_t value) {
  if (!condition) return MString(u"-");
  MString text;
  text.Format(format, value);
  return text;
}
