#pragma once
// PosAccountInfoRepo (PosAccountInfoRepoMain in the product): the signed-in manager's record from the
// settings, and the account update through "update-manager" that stores the changed record and picture
// address.

#include <optional>
#include <string>

#include "Models/login_model/login_model.h"
#include "platform/async/task.h"

namespace till {

class PosAccountInfoRepo {
 public:
  virtual ~PosAccountInfoRepo() = default;
  virtual std::optional<LoginPageModel> fetchUserData() = 0;
  virtual Task<UpdateAccount> updateManagerData(std::string firstName, std::string lastName,
                                                std::string email, std::string oldPassword,
                                                std::string newPassword,
                                                std::optional<std::string> pictureFile) = 0;
};

class PosAccountInfoRepoMain : public PosAccountInfoRepo {
 public:
  // "userData" with its accountProfile set to the stored "profilePic"; none when no user is
  // stored. Prints "data accountProfile pic: " and the address ("null" when none).
  std::optional<LoginPageModel> fetchUserData() override;

  // Sends the form (the new password twice) with the picture file when one is given. Fails
  // before any request when the stored "userId" is no integer, and with the REST client's
  // failures (an unreadable picture among them). On an accepted answer ("response" true)
  // stores the record with the sent names and e-mail, and the picture address of
  // "data.url"; an answer without that address keeps the stored picture as it was.
  Task<UpdateAccount> updateManagerData(std::string firstName, std::string lastName, std::string email,
                                        std::string oldPassword, std::string newPassword,
                                        std::optional<std::string> pictureFile) override;
};

}  // namespace till
