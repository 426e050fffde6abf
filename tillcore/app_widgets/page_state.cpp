#include "app_widgets/page_state.h"

#include "platform/async/loop.h"

namespace till {
namespace {

Task<> noticeAfterFrame(NoticeKind kind, std::string text, NoticeStay stay) {
  co_await afterFrame();
  if (text.empty()) co_return;
  if (stay == NoticeStay::UntilClosed) {
    AlertMessage::showUntilClosed(kind, text);
    co_return;
  }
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

void showNoticeAfterFrame(NoticeKind kind, std::string text, NoticeStay stay) {
  spawn(noticeAfterFrame(kind, std::move(text), stay));
}

}  // namespace till
