#include "python/src/message_boxes.h"

#include <memory>
#include <string>

#include "platform/sys/ui.h"

namespace velcom_python {
namespace {

// Calls handler(title, text, buttons, icon) and answers the number it returns
// (1 OK ... 7 No); a handler that fails answers the first button, as a box
// nobody can answer does.
class PythonUiSink final : public velsys::UiSink {
 public:
  explicit PythonUiSink(py::object handler) : handler_(std::move(handler)) {}

  velsys::MessageBoxResult ShowMessageBox(const velsys::MessageBoxRequest& request) override {
    py::gil_scoped_acquire gil;
    try {
      py::object answer = handler_(request.title, request.text, std::string(velsys::ButtonsName(request.buttons)),
                                   std::string(velsys::IconName(request.icon)));
      if (PyLong_Check(answer.ptr())) {
        const int number = answer.cast<int>();
        if (number >= 1 && number <= 7) return static_cast<velsys::MessageBoxResult>(number);
      }
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable("velcom message box handler");
    }
    return velsys::FirstButton(request.buttons);
  }

 private:
  py::object handler_;
};

// The sink installed from Python; it lives until replaced (or until the
// process ends: the runtime may show a box while the interpreter shuts down).
std::unique_ptr<PythonUiSink>& InstalledSink() {
  static auto* sink = std::make_unique<std::unique_ptr<PythonUiSink>>().release();
  return *sink;
}

}  // namespace

void AddMessageBoxFunctions(py::module_& m) {
  m.def(
      "_message_box_count", [] { return velsys::MessageBoxCount(); },
      "How many message boxes the component has shown in this process");
  m.def(
      "_set_message_box_handler",
      [](py::object handler) {
        auto replacement = handler.is_none() ? nullptr : std::make_unique<PythonUiSink>(std::move(handler));
        velsys::SetUiSink(replacement.get());
        InstalledSink() = std::move(replacement);  // the previous sink is no longer installed
      },
      py::arg("handler"),
      "Shows the component's message boxes through handler(title, text, buttons, icon) -> answer; None puts "
      "back the default (stderr)");
}

}  // namespace velcom_python
