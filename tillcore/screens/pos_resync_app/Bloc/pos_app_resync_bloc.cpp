#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"

#include <algorithm>
#include <any>

#include "AppConstants/app_texts.h"
#include "AppConstants/notify_topics.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "platform/async/loop.h"
#include "platform/exception_message.h"
#include "platform/state/overloaded.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"

namespace till {
namespace {

constexpr const char* kFailedToResync = "Failed to resync data.";

std::string failedTopic(const std::string& topic) { return "Failed to " + topic + " data."; }

}  // namespace

struct PosAppResyncBloc::Run {
  enum class Wait { open, completed, failed };
  std::vector<std::pair<std::string, Wait>> waits;
  std::vector<Subscription> subscriptions;
  Timer limit;
  bool ended = false;
};

std::vector<std::string> resyncTopics(const std::string& label) {
  if (label == topics::kResyncAllPos) {
    return {std::string(topics::kResyncCustomer), std::string(topics::kResyncOrders),
            std::string(topics::kResyncProducts)};
  }
  return {label};
}

PosAppResyncBloc::PosAppResyncBloc(std::unique_ptr<PosAppResyncRepo> repository)
    : Bloc(PosAppResyncInitialState{}), repository_(std::move(repository)) {}

PosAppResyncBloc::~PosAppResyncBloc() = default;

std::size_t PosAppResyncBloc::openRuns() const {
  return static_cast<std::size_t>(
      std::count_if(runs_.begin(), runs_.end(), [](const auto& r) { return !r->ended; }));
}

Task<> PosAppResyncBloc::mapPosAppResyncEvents(PosAppResyncEvents event) {
  co_await std::visit(overloaded{[this](PosAppResyncStartEvent& start) { return resync(std::move(start)); }},
                      event);
}

Task<> PosAppResyncBloc::resync(PosAppResyncStartEvent start) {
  emit(PosAppResyncResyncingState{});
  if (start.label == topics::kResyncAllPos) {
    Settled<bool> emptied = co_await settle(repository_->emptyCart(start.automatic));
    if (emptied.failed()) {
      emit(PosAppResyncErrorState{exceptionMessage(emptied.error, kFailedToResync)});
      co_return;
    }
  }
  if (!GlobalData::checkConnection()) {
    emit(PosAppResyncErrorState{offlineRefusalText(kOfflineSyncRefused)});
    co_return;
  }
  // Every wait is in place before a controller is asked.
  Run& run = openRun(resyncTopics(start.label));
  if (!repository_->resyncPosData(start.label)) {
    emit(PosAppResyncErrorState{kFailedToResync});
    end(run);
    co_return;
  }
  Guard alive = guard();
  Run* r = &run;
  run.limit = Timer(kResyncTimeLimit, [this, alive, r] {
    if (alive.alive()) timeOut(*r);
  });
}

PosAppResyncBloc::Run& PosAppResyncBloc::openRun(const std::vector<std::string>& topics) {
  auto run = std::make_unique<Run>();
  Run* r = run.get();
  Guard alive = guard();
  for (std::size_t i = 0; i < topics.size(); ++i) {
    r->waits.emplace_back(topics[i], Run::Wait::open);
    r->subscriptions.push_back(
        NotifyCenter::instance().subscribe(topics[i], [this, alive, r, i](const std::any& payload) {
          const bool* ok = std::any_cast<bool>(&payload);
          if (alive.alive() && ok) answer(*r, i, *ok);
        }));
  }
  runs_.push_back(std::move(run));
  return *r;
}

void PosAppResyncBloc::answer(Run& run, std::size_t topic, bool ok) {
  auto& [name, wait] = run.waits[topic];
  if (run.ended || wait != Run::Wait::open) return;
  wait = ok ? Run::Wait::completed : Run::Wait::failed;
  if (!ok) emit(PosAppResyncErrorState{failedTopic(name)});
  bool open = false, failed = false;
  for (const auto& [_, w] : run.waits) {
    open = open || w == Run::Wait::open;
    failed = failed || w == Run::Wait::failed;
  }
  if (open) return;
  if (!failed) emit(PosAppResyncSuccessState{});
  end(run);
}

void PosAppResyncBloc::timeOut(Run& run) {
  if (run.ended) return;
  for (auto& [name, wait] : run.waits) {
    if (wait != Run::Wait::open) continue;
    wait = Run::Wait::failed;
    emit(PosAppResyncErrorState{failedTopic(name)});
  }
  end(run);
}

void PosAppResyncBloc::end(Run& run) {
  run.ended = true;
  run.subscriptions.clear();
  // Removed on a later step: this may run inside the run's own timer.
  post([this, alive = guard()] {
    if (!alive.alive()) return;
    std::erase_if(runs_, [](const auto& r) { return r->ended; });
  });
}

}  // namespace till
