#pragma once
// PosAppResyncBloc: the resynchronisation, app-wide for the run. A start event asks the
// controllers that own the label's data to reload (through the repository) and waits for
// their answers: every "false" is an error as it arrives, all "true" is a success. Runs may
// overlap, each with its own answers. A run ends at its success, its first error before the
// controllers were asked, its last answer, or after kResyncTimeLimit (every reload still
// open then fails, in step order).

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
  void answer(Run& run, std::size_t reload);
  void timeOut(Run& run);
  void end(Run& run);

  std::unique_ptr<PosAppResyncRepo> repository_;
  std::vector<std::shared_ptr<Run>> runs_;
};

}  // namespace till
