/*
 * Runs a resynchronisation from the start event to its final state. resync() empties the cart for
 * a full run, checks the connection, asks the repository for the reloads and then returns without
 * waiting for them. From there each answer goes to answer() and the time limit to timeOut(), and
 * whichever settles the last open reload calls end(). Both work on the shared Run, whose ended
 * flag makes whatever comes later do nothing.
 */
#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"

#include <algorithm>
#include <memory>

#include "AppConstants/app_texts.h"
#include "Database/global_data.h"
#include "helper/network_listener.h"
#include "platform/async/loop.h"
#include "platform/exception_message.h"
#include "platform/state/overloaded.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"

namespace till {
namespace {

constexpr const char* kFailedToResync = "Failed to resync data.";

// The label goes in unchanged: "Resync Orders" gives "Failed to Resync Orders data."
std::string failedReload(const std::string& label) { return "Failed to " + label + " data."; }

}  // namespace

struct PosAppResyncBloc::Run {
  enum class Wait { open, completed, failed };
  struct Reload {
    std::string label;
    Task<bool> answer;
    Wait wait = Wait::open;
  };
  std::vector<Reload> reloads;
  Timer limit;
  bool ended = false;
};

PosAppResyncBloc::PosAppResyncBloc(std::unique_ptr<PosAppResyncRepo> repository)
    : Bloc(PosAppResyncInitialState{}), repository_(std::move(repository)) {}

PosAppResyncBloc::~PosAppResyncBloc() = default;

// Ended runs can stay in the list until the posted clean-up, so the flag is counted and not the
// list's size.
std::size_t PosAppResyncBloc::openRuns() const {
  return static_cast<std::size_t>(
      std::count_if(runs_.begin(), runs_.end(), [](const auto& r) { return !r->ended; }));
}

// The lambda only hands on the task of resync(), which takes the event as its own parameter.
// Another event type in the variant needs its own lambda here, or the visit does not compile.
Task<> PosAppResyncBloc::mapPosAppResyncEvents(PosAppResyncEvents event) {
  co_await std::visit(overloaded{[this](PosAppResyncStartEvent& start) { return resync(std::move(start)); }},
                      event);
}

Task<> PosAppResyncBloc::resync(PosAppResyncStartEvent start) {
  emit(PosAppResyncResyncingState{});
  if (start.label == kResyncAllPos) {
    // Only a failure stops the run. A plain false, meaning the cart was not emptied, still goes on
    // to the reloads.
    Settled<bool> emptied = co_await settle(repository_->emptyCart(start.automatic));
    if (emptied.failed()) {
      emit(PosAppResyncErrorState{exceptionMessage(emptied.error, kFailedToResync)});
      co_return;
    }
  }
  if (!GlobalData::checkConnection()) {
    // The flag follows the network's changes: the store may have come back since.
    Task<bool> asked = checkConnectionAgain();
    if (!co_await asked) {
      emit(PosAppResyncErrorState{offlineRefusalText(kOfflineSyncRefused)});
      co_return;
    }
  }
  std::vector<ResyncReload> reloads = repository_->resyncPosData(start.label);
  if (reloads.empty()) {
    emit(PosAppResyncErrorState{kFailedToResync});
    co_return;
  }
  // All reloads are in the run before the first callback is attached, so an early answer finds the
  // others open and cannot end the run too soon.
  auto run = std::make_shared<Run>();
  for (ResyncReload& reload : reloads)
    run->reloads.push_back({std::move(reload.label), std::move(reload.answer)});
  runs_.push_back(run);
  // The run holds its answers; their callbacks hold only a weak view of it, so a controller
  // that never answers keeps nothing alive after the time limit.
  const std::weak_ptr<Run> weak = run;
  Guard alive = guard();
  run->limit = Timer(kResyncTimeLimit, [this, alive, weak] {
    if (auto r = weak.lock(); r && alive.alive()) timeOut(*r);
  });
  for (std::size_t i = 0; i < run->reloads.size(); ++i) {
    run->reloads[i].answer.whenDone([this, alive, weak, i] {
      if (auto r = weak.lock(); r && alive.alive()) answer(*r, i);
    });
  }
}

// With the answers true, false, true, the second emits an error, the third finds nothing open but
// one failure, and the run ends without a success. An answer that comes after the time limit is
// dropped by the first check.
void PosAppResyncBloc::answer(Run& run, std::size_t reload) {
  Run::Reload& r = run.reloads[reload];
  if (run.ended || r.wait != Run::Wait::open) return;
  // A reload that failed outright counts as "false"; its failure is reported when it goes.
  const bool ok = !r.answer.failed() && r.answer.result();
  r.wait = ok ? Run::Wait::completed : Run::Wait::failed;
  if (!ok) emit(PosAppResyncErrorState{failedReload(r.label)});
  bool open = false, failed = false;
  for (const Run::Reload& other : run.reloads) {
    open = open || other.wait == Run::Wait::open;
    failed = failed || other.wait == Run::Wait::failed;
  }
  if (open) return;
  if (!failed) emit(PosAppResyncSuccessState{});
  end(run);
}

// With one reload completed and two open, this emits two errors and ends the run; no success can
// follow.
void PosAppResyncBloc::timeOut(Run& run) {
  if (run.ended) return;
  for (Run::Reload& r : run.reloads) {
    if (r.wait != Run::Wait::open) continue;
    r.wait = Run::Wait::failed;
    emit(PosAppResyncErrorState{failedReload(r.label)});
  }
  end(run);
}

void PosAppResyncBloc::end(Run& run) {
  run.ended = true;
  // Removed on a later step: this may run inside the run's own timer.
  post([this, alive = guard()] {
    if (!alive.alive()) return;
    // Clears every ended run, so when two runs end close together the later clean-up may find
    // nothing left.
    std::erase_if(runs_, [](const auto& r) { return r->ended; });
  });
}

}  // namespace till
