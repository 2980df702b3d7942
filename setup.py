"""Builds the extension mlsel._core with the project's CMake build (Debian's
pybind11, GSL and OpenMP), for pip install --no-build-isolation ."""
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        root = os.path.dirname(os.path.abspath(__file__))
        # MLSEL_CMAKE_BUILD names a configured build folder of the toolkit
        # (for the same interpreter) to build the extension in: what it has
        # built already is not compiled again.
        build = os.environ.get("MLSEL_CMAKE_BUILD")
        if build:
            build = os.path.abspath(build)
        else:
            build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
            subprocess.check_call(["cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DPython3_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build, "--target", "mlsel_python",
                               "-j%d" % (os.cpu_count() or 1)])
        built = os.path.join(build, "python", "mlsel")
        library = [f for f in os.listdir(built) if f.startswith("_core") and f.endswith(".so")]
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(built, library[0]), target)


setup(ext_modules=[Extension("mlsel._core", sources=[])], cmdclass={"build_ext": CMakeBuild})
