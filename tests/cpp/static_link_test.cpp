// What the module's zstd and libcrypto link brings into a process, shown on a probe linked
// the same way (static_link_probe.cpp): with static archives the probe works, loads neither
// shared library and shows none of their symbols; with the shared libraries it loads them.
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> loaded_objects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

bool loads(const std::vector<std::string>& objects, std::string_view library) {
  for (const auto& name : objects) {
    const auto slash = name.rfind('/');
    if (std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1).starts_with(library)) return true;
  }
  return false;
}

TEST(StaticLink, ProbeLinksZstdAndCryptoAsConfigured) {
  ASSERT_FALSE(loads(loaded_objects(), "libzstd.so"));
  ASSERT_FALSE(loads(loaded_objects(), "libcrypto.so"));

  void* probe = dlopen(TOVRA_STATIC_LINK_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(probe, nullptr) << dlerror();
  auto* entry = reinterpret_cast<int (*)()>(dlsym(probe, "tovra_static_link_probe"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), 0);

  const auto objects = loaded_objects();
  const bool is_static = TOVRA_STATIC_ZSTD_CRYPTO;
  EXPECT_EQ(loads(objects, "libzstd.so"), !is_static);
  EXPECT_EQ(loads(objects, "libcrypto.so"), !is_static);
  if (is_static) {
    for (const char* symbol : {"ZSTD_compressStream", "ZSTD_decompressStream", "EVP_Digest", "EVP_sha256"}) {
      EXPECT_EQ(dlsym(probe, symbol), nullptr) << symbol << " is visible through the probe";
      EXPECT_EQ(dlsym(RTLD_DEFAULT, symbol), nullptr) << symbol << " is visible to the process";
    }
  }
  dlclose(probe);
}

}  // namespace
