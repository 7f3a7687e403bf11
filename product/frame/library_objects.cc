/*
 * Gives the whole library one shared module counter, built on first use, which the unload check
 * asks whether the library may go.
 */
#include "product/frame/automation_object.h"

namespace velmora::frame {

velcom::ModuleCounter& LibraryObjects() {
  static velcom::ModuleCounter counter;
  return counter;
}

}  // namespace velmora::frame
