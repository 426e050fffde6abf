#pragma once
// PosAppResyncBloc: the resynchronisation, app-wide for the run. A start event asks the
// controllers that own the label's data to reload (through the repository) and waits for
// their answers on the resync topics: every "false" is an error as it arrives, all "true" is
// a success. Runs may overlap; one post answers every run that waits for its topic. A run
// ends at its success, its first error before the controllers were asked, its last answer,
// or after kResyncTimeLimit (every topic still open then fails, in topic order); its
// subscriptions end with it.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/clock.h"
#include "platform/state/bloc.h"
#include "screens/pos_resync_app/Bloc/pos_app_resync_repo.h"

namespace till {

inline constexpr Millis kResyncTimeLimit{5 * 60 * 1000};

struct PosAppResyncStartEvent {
  std::string label;  // "Resync All Pos", "Resync Customer", "Resync Orders" or "Resync Products"
  // The dashboard's own run: it keeps a cart that has lines.
  bool automatic = false;
};
using PosAppResyncEvents = std::variant<PosAppResyncStartEvent>;

struct PosAppResyncInitialState {
  bool operator==(const PosAppResyncInitialState&) const = default;
};
struct PosAppResyncResyncingState {
  bool operator==(const PosAppResyncResyncingState&) const = default;
};
struct PosAppResyncSuccessState {
  bool operator==(const PosAppResyncSuccessState&) const = default;
};
struct PosAppResyncErrorState {
  std::string message;
  bool operator==(const PosAppResyncErrorState&) const = default;
};
using PosAppResyncStates = std::variant<PosAppResyncInitialState, PosAppResyncResyncingState,
                                        PosAppResyncSuccessState, PosAppResyncErrorState>;

// The topics a label's run waits for, in order.
std::vector<std::string> resyncTopics(const std::string& label);

class PosAppResyncBloc : public Bloc<PosAppResyncEvents, PosAppResyncStates> {
 public:
  explicit PosAppResyncBloc(std::unique_ptr<PosAppResyncRepo> repository);
  ~PosAppResyncBloc() override;

  // Runs still waiting for answers.
  std::size_t openRuns() const;

 protected:
  Task<> handle(PosAppResyncEvents event) override { return mapPosAppResyncEvents(std::move(event)); }

 private:
  struct Run;
  Task<> mapPosAppResyncEvents(PosAppResyncEvents event);
  Task<> resync(PosAppResyncStartEvent start);
  Run& openRun(const std::vector<std::string>& topics);
  void answer(Run& run, std::size_t topic, bool ok);
  void timeOut(Run& run);
  void end(Run& run);

  std::unique_ptr<PosAppResyncRepo> repository_;
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace till
