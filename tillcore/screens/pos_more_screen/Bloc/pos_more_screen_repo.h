#pragma once
// The More screen's repository: the server side of the logout.

#include <optional>

#include "Models/login_model/login_model.h"
#include "platform/async/task.h"

namespace till {

class PosMoreScreenRepo {
 public:
  virtual ~PosMoreScreenRepo() = default;
  // The answer envelope of "logout", none for an empty body.
  virtual Task<std::optional<BaseModel>> logoutUser() = 0;
};

class PosMoreScreenRepoMain : public PosMoreScreenRepo {
 public:
  // Sends "logout" with the stored "userId" (left out when it is no integer). Any failure
  // goes to the developer log and is raised again as a plain error whose text is
  // "Exception: " followed by the failure's own text.
  Task<std::optional<BaseModel>> logoutUser() override;
};

}  // namespace till
