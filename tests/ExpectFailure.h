// Asserts the failure kind and its message together.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Failures.h"

namespace slimora::testing {

template <class Kind, class Work>
void ExpectFailure(Work&& work, const std::string& message) {
  try {
    work();
    ADD_FAILURE() << "expected a failure: " << message;
  } catch (const Kind& failure) {
    EXPECT_EQ(failure.Message(), message);
  } catch (const Exception& other) {
    ADD_FAILURE() << "failure of another kind: " << other.Message();
  }
}

}  // namespace slimora::testing
