/*
 * Holds the box pointer in a heap object that is never deleted, so static destruction cannot
 * release it.
 */
#include "Database/app_box.h"

namespace till {
namespace {

std::shared_ptr<BoxImpl>& holder() {
  static std::shared_ptr<BoxImpl>* box = new std::shared_ptr<BoxImpl>();
  return *box;
}

}  // namespace

std::shared_ptr<BoxImpl> appBox() { return holder(); }
void setAppBox(std::shared_ptr<BoxImpl> box) { holder() = std::move(box); }

}  // namespace till
