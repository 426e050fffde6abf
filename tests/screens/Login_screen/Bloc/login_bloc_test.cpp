// The sign-in controller over a fake repository: the states of each kind of answer.

#include "screens/Login_screen/Bloc/login_bloc.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "NetworkManger/api_error.h"
#include "platform/async/loop.h"
#include "support/state_recorder.h"
#include "support/test_env.h"

using namespace till;
using till::test::StateRecorder;

namespace {

// Hands out a task that stays pending until the test settles `answer`, so the loading state can be
// looked at before there is a result. Repeated calls share the one completer.
class FakeLoginProvider : public LoginPageApiProvider {
 public:
  Task<std::optional<BaseModel>> getLoginData(std::string userName, std::string password) override {
    asked.emplace_back(userName, password);
    return answer.task();
  }
  Completer<std::optional<BaseModel>> answer;
  std::vector<std::pair<std::string, std::string>> asked;
};

// One row of the table: `what` becomes the test's name, and `answer` settles the pending request.
struct Outcome {
  const char* what;
  std::function<void(Completer<std::optional<BaseModel>>&)> answer;
  std::optional<std::string> error;  // none: the sign-in succeeded
};

class LoginBlocTest : public ::testing::TestWithParam<Outcome> {
 protected:
  // Runs after the test body, so the controller is already destroyed when leftover work is
  // drained, ahead of the next row.
  void TearDown() override { runPendingWork(); }
};

TEST_P(LoginBlocTest, ShowsTheLoaderThenTheOutcome) {
  auto provider = std::make_unique<FakeLoginProvider>();
  // Taken before the move, because the controller owns the provider from then on.
  FakeLoginProvider& fake = *provider;
  LoginBloc bloc(std::move(provider));
  StateRecorder recorder(bloc);

  bloc.add(LoginButtonEvent{" demo ", "pass word"});
  runPendingWork();
  EXPECT_EQ(recorder.kinds(), recorder.kindsOf<LoginLoadingState>());
  ASSERT_EQ(fake.asked.size(), 1u);
  // Sent exactly as typed.
  EXPECT_EQ(fake.asked[0], std::make_pair(std::string(" demo "), std::string("pass word")));

  // The request is settled only here, so the recorded list must grow by exactly one state, loaded
  // or error.
  GetParam().answer(fake.answer);
  runPendingWork();
  if (!GetParam().error) {
    EXPECT_EQ(recorder.kinds(), (recorder.kindsOf<LoginLoadingState, LoginPageApiLoadedState>()));
  } else {
    ASSERT_EQ(recorder.kinds(), (recorder.kindsOf<LoginLoadingState, LoginErrorState>()));
    EXPECT_EQ(recorder.last<LoginErrorState>()->message, *GetParam().error);
  }
}

BaseModel answerOf(std::optional<bool> success, std::optional<std::string> message) {
  BaseModel m;
  m.success = success;
  m.message = std::move(message);
  return m;
}

// The status code picks the message: 500 gives the fixed connection text, while 404 shows the
// error's own text.
ApiAnswer statusAnswer(int status) {
  ApiAnswer a;
  a.statusCode = status;
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LoginBlocTest,
    ::testing::Values(
        Outcome{"accepted", [](auto& c) { c.complete(answerOf(true, std::nullopt)); }, std::nullopt},
        Outcome{"refused with a text", [](auto& c) { c.complete(answerOf(false, "Wrong password")); },
                "Wrong password"},
        Outcome{"refused without a text", [](auto& c) { c.complete(answerOf(false, "")); },
                kSomethingWentWrong},
        Outcome{"empty body", [](auto& c) { c.complete(std::nullopt); }, kSomethingWentWrong},
        Outcome{
            "server error 500",
            [](auto& c) { c.failWith(ApiError(ApiErrorKind::badStatus, "bad status", statusAnswer(500))); },
            kServerConnectionError},
        Outcome{
            "other bad status",
            [](auto& c) { c.failWith(ApiError(ApiErrorKind::badStatus, "Not Found", statusAnswer(404))); },
            "Not Found"},
        Outcome{"time-out", [](auto& c) { c.failWith(ApiError(ApiErrorKind::receiveTimeout, "")); },
                kSomethingWentWrong},
        Outcome{"anything else", [](auto& c) { c.failWith(std::runtime_error("disk full")); },
                kSomethingWentWrong}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in a parameter's name, so "server error
      // 500" turns into "server_error_500". The cast keeps negative char values, for which isalnum
      // is undefined, away from it.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(LoginBlocLifetime, AClosedControllerEmitsNothingMore) {
  auto provider = std::make_unique<FakeLoginProvider>();
  FakeLoginProvider& fake = *provider;
  auto bloc = std::make_unique<LoginBloc>(std::move(provider));
  StateRecorder recorder(*bloc);
  bloc->add(LoginButtonEvent{"demo", "demo"});
  runPendingWork();
  // Closed while the request is still pending: the answer that follows must not add a state. The
  // object itself lives on until the test ends.
  bloc->close();
  fake.answer.complete(answerOf(true, std::nullopt));
  runPendingWork();
  EXPECT_EQ(recorder.kinds(), recorder.kindsOf<LoginLoadingState>());
  // An event added after close() must not reach the provider, so the count stays at the first
  // request.
  bloc->add(LoginButtonEvent{"demo", "demo"});
  EXPECT_EQ(fake.asked.size(), 1u);
}

}  // namespace
