#pragma once
// A per-thread error information object with a source identifier and a description.
#include <gtest/gtest.h>

#include "Platform/Com/Com.h"

namespace test_support {

inline ComPtr<IErrorInfo> MakeErrorInfo(const GUID& guid, const char16_t* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.ReleaseAndGetAddressOf()), S_OK);
  create->SetGUID(guid);
  create->SetDescription(description);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(create.As(info), S_OK);
  return info;
}

}  // namespace test_support
