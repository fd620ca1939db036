#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Qt's own checks of an item model, run at every change the model announces: a count that does
// not add up across an insertion or removal, or an index out of range, is a problem.
class ModelChecker {
 public:
  explicit ModelChecker(QAbstractItemModel* model) {
    current_ = this;
    previous_ = qInstallMessageHandler(&ModelChecker::Handle);
    tester_.emplace(model, QAbstractItemModelTester::FailureReportingMode::Warning);
  }
  ~ModelChecker() {
    tester_.reset();
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  ModelChecker(const ModelChecker&) = delete;
  ModelChecker& operator=(const ModelChecker&) = delete;

  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::string_view category = context.category != nullptr ? context.category : "";
    if (current_ != nullptr && type != QtDebugMsg && category == "qt.modeltest") {
      current_->problems_.push_back(text.toStdString());
    } else if (previous_ != nullptr) {
      previous_(type, context, text);
    }
  }

  static inline ModelChecker* current_ = nullptr;
  static inline QtMessageHandler previous_ = nullptr;
  std::optional<QAbstractItemModelTester> tester_;
  std::vector<std::string> problems_;
};
