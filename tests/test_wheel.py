"""The installed wheel: its manylinux tag, the libraries it vendors, what they bring into a
process, and the package metadata."""

import importlib.metadata
import json
import os
import platform
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
VENDORED_DIR = "tovra_runtime.libs"
# The C and C++ runtime that every manylinux system provides: a library the extension needs
# beyond these must come from the wheel.
BASE_LIBRARIES = {
    "libc.so.6", "libm.so.6", "libmvec.so.1", "libdl.so.2", "librt.so.1", "libpthread.so.0",
    "libgcc_s.so.1", "libstdc++.so.6", "libatomic.so.1", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1",
}
# Linked from their static archives, so never a library of their own.
STATIC_LIBRARIES = ("libzstd", "libcrypto")
# Vendored as shared libraries: Debian ships no usable static archive of these.
VENDORED_LIBRARIES = ("libroaring", "libabsl_")

pytestmark = pytest.mark.usefixtures("installed_wheel")


def clean_environment():
    """The environment of a user's fresh shell: no library path, preload or sanitizer."""
    return {key: value for key, value in os.environ.items()
            if not key.startswith(("LD_", "PYTHON", "ASAN_", "UBSAN_"))}


def readelf(*arguments):
    return subprocess.run(["readelf", "-W", *map(str, arguments)], check=True, capture_output=True, text=True).stdout


def dynamic_entries(path, tag):
    return re.findall(rf"\({tag}\)\s+[^\[]*\[([^\]]*)\]", readelf("-d", path))


@pytest.fixture(scope="module")
def extension(installed_wheel):
    return Path(installed_wheel.locate_file("tovra_runtime.abi3.so"))


@pytest.fixture(scope="module")
def vendored(installed_wheel):
    """The installed vendored libraries, by file name."""
    files = [Path(installed_wheel.locate_file(f)) for f in installed_wheel.files if f.parts[0] == VENDORED_DIR]
    return {path.name: path for path in files}


def test_wheel_is_tagged_abi3_manylinux(installed_wheel):
    wheel_info = installed_wheel.read_text("WHEEL")
    tags = re.findall(r"^Tag: (\S+)$", wheel_info, re.M)
    pattern = rf"cp310-abi3-manylinux_\d+_\d+_{platform.machine()}"
    assert tags and all(re.fullmatch(pattern, tag) for tag in tags), tags
    assert "Root-Is-Purelib: false" in wheel_info
    built = os.environ.get("TOVRA_WHEEL")
    if built:
        assert Path(built).name.endswith(f"-{tags[0]}.whl")


def test_manylinux_tag_covers_every_glibc_version_needed(installed_wheel, extension, vendored):
    tag = re.search(r"manylinux_(\d+)_(\d+)_", installed_wheel.read_text("WHEEL"))
    allowed = (int(tag[1]), int(tag[2]))
    needed = {(int(major), int(minor))
              for path in [extension, *vendored.values()]
              for major, minor in re.findall(r"Name: GLIBC_(\d+)\.(\d+)", readelf("-V", path))}
    assert needed and max(needed) <= allowed


def test_vendored_libraries_are_the_ones_without_a_static_archive(extension, vendored):
    assert vendored, "the wheel vendors no library"
    for name in vendored:
        assert name.startswith(VENDORED_LIBRARIES), name
    needed = dynamic_entries(extension, "NEEDED")
    assert any(name.startswith("libroaring") for name in needed)
    for name in [*needed, *vendored]:
        assert not name.startswith(STATIC_LIBRARIES), f"{name} should be linked statically"


def test_every_library_needed_outside_the_base_resolves_inside_the_wheel(extension, vendored):
    # The loader's own answer, from a shell without LD_LIBRARY_PATH: the vendored copies are
    # found through the extension's RPATH, never the system's.
    listing = subprocess.run(["ldd", str(extension)], check=True, capture_output=True, text=True,
                             env=clean_environment()).stdout
    resolved = dict(re.findall(r"^\s*(\S+) => (.+?)(?: \(0x[0-9a-f]+\))?$", listing, re.M))
    assert "not found" not in resolved.values(), listing
    outside_base = {name: Path(path) for name, path in resolved.items() if name not in BASE_LIBRARIES}
    assert outside_base, listing
    for name, path in outside_base.items():
        assert path.parent == extension.parent / VENDORED_DIR and path.name in vendored, (name, str(path))
    assert set(vendored) <= {path.name for path in outside_base.values()}, "a vendored library nothing needs"


def test_search_paths_stay_inside_the_wheel(extension, vendored):
    for path in [extension, *vendored.values()]:
        for entry in dynamic_entries(path, "RPATH") + dynamic_entries(path, "RUNPATH"):
            for directory in entry.split(":"):
                assert directory.startswith("$ORIGIN"), (path.name, entry)


def test_vendored_symbols_stay_out_of_the_global_scope(vendored):
    # Every symbol a vendored library exports, and the main entries of the static archives:
    # none may become visible to the process once the module is loaded and used.
    symbols = set()
    for path in vendored.values():
        listing = subprocess.run(["nm", "-D", "--defined-only", str(path)], check=True, capture_output=True,
                                 text=True).stdout
        symbols |= {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}
    symbols |= {"ZSTD_compressStream", "ZSTD_decompressStream", "ZSTD_versionNumber", "EVP_Digest", "SHA256"}
    script = textwrap.dedent("""
        import ctypes, json, sys
        symbols = json.loads(sys.stdin.read())
        visible = lambda: {s for s in symbols if hasattr(ctypes.CDLL(None), s)}
        before = visible()
        import tovra_runtime
        core = tovra_runtime.MetadataCore()
        core.add_record("600000.SH", "浦发银行", "pfyh", {"market": "SH"})
        core.build()
        assert core.filter({"market": "SH"}) == ["600000.SH"] and core.find("浦发银行") == ["600000.SH"]
        maps = open("/proc/self/maps").read()
        print(json.dumps({"new": sorted(visible() - before), "maps": maps}))
    """)
    result = subprocess.run([sys.executable, "-c", script], input=json.dumps(sorted(symbols)), check=True,
                            capture_output=True, text=True, env=clean_environment())
    report = json.loads(result.stdout)
    assert report["new"] == []
    mapped = (line.split() for line in report["maps"].splitlines())
    loaded = {Path(fields[5]) for fields in mapped if len(fields) == 6 and fields[5].startswith("/")}
    for library in VENDORED_LIBRARIES:
        copies = {path for path in loaded if path.name.startswith(library)}
        assert copies and all(path.parent.name == VENDORED_DIR for path in copies), (library, copies)


# --- metadata -------------------------------------------------------------------------


def test_metadata_carries_the_readme_licence_and_supported_pythons(installed_wheel):
    metadata = installed_wheel.metadata
    assert metadata["Name"] == "tovra_runtime"
    assert metadata.get_payload() == (ROOT / "README.md").read_text(encoding="utf-8")
    assert metadata["Description-Content-Type"].startswith("text/markdown")
    assert metadata["License-Expression"] == "MIT"
    assert metadata.get_all("License-File") == ["LICENSE"]
    licence = installed_wheel.read_text("licenses/LICENSE")
    assert licence == (ROOT / "LICENSE").read_text(encoding="utf-8") and "The tovra_runtime developers" in licence
    classifiers = metadata.get_all("Classifier")
    versions = [c.rsplit(" ", 1)[1] for c in classifiers if re.fullmatch(r"Programming Language :: Python :: 3\.\d+", c)]
    assert versions == ["3.10", "3.11", "3.12", "3.13"]
    assert {"Programming Language :: C++", "Operating System :: POSIX :: Linux",
            "Programming Language :: Python :: Implementation :: CPython", "Typing :: Typed"} <= set(classifiers)
    assert metadata["Requires-Python"] == ">=3.10"


def test_version_comes_from_the_project_and_the_module_has_none():
    import tovra_runtime

    project = re.search(r'^\[project\]$.*?^version = "([^"]+)"$', (ROOT / "pyproject.toml").read_text(), re.M | re.S)
    assert importlib.metadata.version("tovra_runtime") == project[1]
    assert not hasattr(tovra_runtime, "__version__")
