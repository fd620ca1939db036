// The user's store on Windows is the registry itself, with the kinds of value other programs
// (and the registry editor) see.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "storage/settings_store.h"

namespace {

class UserStoreTest : public ::testing::Test {
 protected:
  // A key of the test's own below HKEY_CURRENT_USER, gone afterwards.
  const std::string key_ =
      "Software\\Tandrivel tests\\user-" + std::to_string(std::random_device()());
  const std::wstring wideKey_ = std::wstring(key_.begin(), key_.end());

  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, wideKey_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tandrivel tests");  // when it is empty
  }

  // The kind and the bytes of a value, as the registry holds it; REG_NONE when it is missing.
  DWORD KindOf(const wchar_t* name, std::wstring* text = nullptr, DWORD* number = nullptr) const {
    DWORD kind = REG_NONE;
    BYTE buffer[512] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);  // room for a final zero
    if (::RegGetValueW(HKEY_CURRENT_USER, wideKey_.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &kind,
                       buffer, &size) != ERROR_SUCCESS) {
      return REG_NONE;
    }
    if (text != nullptr) {
      text->assign(size / sizeof(wchar_t), L'\0');
      std::memcpy(text->data(), buffer, text->size() * sizeof(wchar_t));
      while (!text->empty() && text->back() == L'\0') text->pop_back();
    }
    if (number != nullptr && size == sizeof(DWORD)) std::memcpy(number, buffer, sizeof(DWORD));
    return kind;
  }
};

TEST_F(UserStoreTest, WritesTextsAsRegSzAndSwitchesAsRegDwordBelowTheCurrentUser) {
  auto store = storage::CreateUserStore({});
  ASSERT_TRUE(store->OpenKey(key_, true));
  store->WriteString("Exe path", "C:\\Jeux\\Diablo II é 漢字\\Game.exe");
  store->WriteBool("ASave", true);
  store->WriteBool("Off", false);

  std::wstring text;
  EXPECT_EQ(KindOf(L"Exe path", &text), DWORD{REG_SZ});
  EXPECT_EQ(text, L"C:\\Jeux\\Diablo II \u00e9 \u6f22\u5b57\\Game.exe");
  DWORD number = 7;
  EXPECT_EQ(KindOf(L"ASave", nullptr, &number), DWORD{REG_DWORD});
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(KindOf(L"Off", nullptr, &number), DWORD{REG_DWORD});
  EXPECT_EQ(number, 0u);

  // What another program writes there, the store reads.
  const wchar_t written[] = L"Ωμέγα";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wideKey_.c_str(), L"Mod", REG_SZ, written,
                              sizeof written),
            ERROR_SUCCESS);
  EXPECT_EQ(store->ReadString("mod"), "Ωμέγα");
}

}  // namespace
