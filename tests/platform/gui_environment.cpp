// One Application for the whole test executable, made before the first test.
#include <gtest/gtest.h>

#include <memory>

#include "platform/application.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    app_ = std::make_unique<platform::Application>();
    app_->SetTitle("Tandrivel");
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<platform::Application> app_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
