"""Tape volumes of every kind for the Tape tests, made with Python's own
modules and the command-line archivers of Debian's packages."""
import io
import os
import shutil
import subprocess
import tarfile
import tempfile
import zipfile

TIMEOUT = 120  # a guard against a hang, never a measure of speed


def tar(path, members, mode="w", fmt=tarfile.GNU_FORMAT, prefix=""):
    """A tar volume of {name: bytes or TarInfo-adjusting tuple}."""
    with tarfile.open(path, mode, format=fmt) as t:
        for name, data in members.items():
            info = tarfile.TarInfo(prefix + name)
            info.mtime = 1700000000
            if isinstance(data, tuple):  # (type, link target) for links, devices, FIFOs, directories
                info.type, info.linkname = data
                t.addfile(info)
            else:
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))


def piped(path, members, command):
    """A plain tar compressed by a command-line compressor such as zstd."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=tarfile.PAX_FORMAT) as t:
        for name, data in members.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
    with open(path, "wb") as out:
        subprocess.run(command, input=buf.getvalue(), stdout=out, check=True, timeout=TIMEOUT)


def zip_volume(path, members, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as z:
        for name, data in members.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), data, compress_type=method)


def tree(members):
    """The members as files under a scratch directory (for the archivers that take files)."""
    top = tempfile.mkdtemp()
    for name, data in members.items():
        path = os.path.join(top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return top


def from_tree(path, members, command, cwd_relative=True):
    top = tree(members)
    try:
        command = [part.replace("{out}", os.path.abspath(path)) for part in command]
        names = list(members)
        if "{names}" in command:
            at = command.index("{names}")
            command = command[:at] + names + command[at + 1:]
        subprocess.run(command, cwd=top, check=True, capture_output=True, timeout=TIMEOUT,
                       input="\n".join(names).encode() if command[0] == "cpio" else None)
    finally:
        shutil.rmtree(top)


def iso(path, members):
    from_tree(path, members, ["xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", "{out}", "."])


def cpio(path, members):
    top = tree(members)
    try:
        with open(path, "wb") as out:
            subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=top, stdout=out, check=True,
                           input="\n".join(members).encode(), timeout=TIMEOUT)
    finally:
        shutil.rmtree(top)


def seven_zip(path, members):
    from_tree(path, members, ["7z", "a", "-bd", "-bso0", "{out}", "{names}"])


# Every kind of volume Tape reads: (label, file name, maker, program it needs).
KINDS = [
    ("gnu tar", "VOL1.TAR", lambda p, m: tar(p, m), None),
    ("pax tar", "VOL1.TAR", lambda p, m: tar(p, m, fmt=tarfile.PAX_FORMAT), None),
    ("ustar", "VOL1.TAR", lambda p, m: tar(p, m, fmt=tarfile.USTAR_FORMAT, prefix="./"), None),
    ("tar.gz", "VOL1.TAR.GZ", lambda p, m: tar(p, m, "w:gz"), None),
    ("tar.bz2", "VOL1.TBZ", lambda p, m: tar(p, m, "w:bz2"), None),
    ("tar.xz", "vol1.tar.xz", lambda p, m: tar(p, m, "w:xz"), None),
    ("tar.zst", "VOL1.TAR.ZST", lambda p, m: piped(p, m, ["zstd", "-q", "-c"]), "zstd"),
    ("tar.lz4", "VOL1.TAR.LZ4", lambda p, m: piped(p, m, ["lz4", "-q", "-c"]), "lz4"),
    ("zip deflated", "VOL1.ZIP", lambda p, m: zip_volume(p, m), None),
    ("zip stored", "Vol1.Zip", lambda p, m: zip_volume(p, m, zipfile.ZIP_STORED), None),
    ("iso 9660", "VOL1.ISO", iso, "xorriso"),
    ("cpio", "VOL1.CPIO", cpio, "cpio"),
    ("7z", "VOL1.7Z", seven_zip, "7z"),
]
