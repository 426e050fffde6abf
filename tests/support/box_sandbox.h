#pragma once
// The record-store box "MyBox" in a temporary folder, held by appBox while it is open, as
// start-up holds it. Fixtures inherit it beside ::testing::Test and open and close the box in
// their own SetUp and TearDown, where their order needs it.

#include <memory>
#include <utility>

#include "Database/app_box.h"
#include "quarn/quarn.h"
#include "quarn/src/io/file_ops.h"
#include "support/test_env.h"

namespace till::test {

class BoxSandbox {
 protected:
  // A fresh engine over the folder (with boxFileOps, when set), the box opened and held.
  void openBox() {
    engine = std::make_unique<QuarnImpl>();
    engine->init(dir.path(), boxFileOps);
    box = await(engine->openBox("MyBox"));
    setAppBox(box);
  }
  // The box closed and opened again by the same engine: what a restart reads back.
  void reopenBox() {
    setAppBox(nullptr);
    await(box->close());
    box = await(engine->openBox("MyBox"));
    setAppBox(box);
  }
  // No box held; the box closed when still open, and the engine gone.
  void closeBox() {
    setAppBox(nullptr);
    if (box && box->isOpen()) await(box->close());
    box.reset();
    engine.reset();
  }

  TempDir dir;
  std::shared_ptr<FileOps> boxFileOps;
  std::unique_ptr<QuarnImpl> engine;
  std::shared_ptr<BoxImpl> box;
};

}  // namespace till::test
