#include "app_widgets/page_state.h"

#include "platform/async/loop.h"

namespace till {
namespace {

Task<> noticeAfterFrame(NoticeKind kind, std::string text) {
  co_await afterFrame();
  if (text.empty()) co_return;
  switch (kind) {
    case NoticeKind::Success:
      AlertMessage::showSuccess(text);
      break;
    case NoticeKind::Error:
      AlertMessage::showError(text);
      break;
    case NoticeKind::Warning:
      AlertMessage::showWarning(text);
      break;
  }
}

}  // namespace

void PageLoader::set(bool on) {
  if (on && !loader_) loader_.emplace(page_);
  if (!on) loader_.reset();
}

void showNoticeAfterFrame(NoticeKind kind, std::string text) {
  spawn(noticeAfterFrame(kind, std::move(text)));
}

}  // namespace till
