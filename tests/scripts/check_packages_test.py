"""Tests of scripts/check-packages.

Its rules on a made-up dpkg database over a made-up merged-/usr tree, then the real build
checked against the project's package list, whole and without a package the build needs.

usage: /usr/bin/python3 -I check_packages_test.py CHECK_SCRIPT BUILD_DIR
"""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

CHECK_SCRIPT, BUILD_DIR = sys.argv[1:3]


def load_check():
    loader = importlib.machinery.SourceFileLoader('check_packages', CHECK_SCRIPT)
    spec = importlib.util.spec_from_loader('check_packages', loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


check = load_check()

STATUS = """\
Package: foo-dev
Status: install ok installed
Depends: libfoo1 (= 1.0), pkg-config:any | make

Package: libfoo1
Status: install ok installed
Pre-Depends: libc6 (>= 2.36)

Package: pkgconf
Status: install ok installed
Provides: pkg-config (= 1.8)

Package: libc6
Status: install ok installed
Priority: optional

Package: tool
Status: install ok installed
Description: a tool that alternatives
 reach, on two lines

Package: coreutils
Status: install ok installed
Essential: yes

Package: base-files
Status: install ok installed
Priority: required

Package: apt
Status: install ok installed
Priority: important

Package: removed
Status: deinstall ok config-files
"""


class MadeUpSystem(unittest.TestCase):
    """A tree with /lib a link to usr/lib, a -dev link to its runtime library and a tool
    reached through an alternatives link; each file in the list of one package."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        root = self.root = os.path.realpath(self.folder.name)
        for folder in ('usr/lib/x86_64-linux-gnu', 'usr/include', 'usr/libexec', 'usr/share', 'etc/alternatives',
                       'dpkg/info'):
            os.makedirs(self.path(folder))
        os.symlink('usr/lib', self.path('lib'))
        for name in ('usr/lib/x86_64-linux-gnu/libfoo.so.1', 'usr/include/foo.h',
                     'usr/include/stray.h', 'usr/libexec/tool.real', 'usr/share/base.txt'):
            open(self.path(name), 'w').close()
        os.symlink('libfoo.so.1', self.path('usr/lib/x86_64-linux-gnu/libfoo.so'))
        os.symlink(self.path('usr/libexec/tool.real'), self.path('etc/alternatives/tool'))
        os.symlink('../../etc/alternatives/tool', self.path('usr/libexec/tool'))
        self.write('dpkg/status', STATUS)
        self.write_list('libfoo1:amd64', ['/lib/x86_64-linux-gnu', '/lib/x86_64-linux-gnu/libfoo.so.1'])
        self.write_list('foo-dev:amd64', ['/usr/lib/x86_64-linux-gnu/libfoo.so', '/usr/include/foo.h'])
        self.write_list('tool', ['/usr/libexec/tool.real'])
        self.write_list('coreutils', ['/usr/share/base.txt'])
        self.resolver = check.Resolver()
        self.packages = check.Packages(check.read_status(self.path('dpkg')))
        self.owners = check.read_owners(self.path('dpkg'), self.resolver)

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, text):
        with open(self.path(name), 'w') as f:
            f.write(text)

    def write_list(self, package, paths):
        self.write(f'dpkg/info/{package}.list', ''.join(self.root + p + '\n' for p in paths))

    def owner(self, name):
        return check.owner_of(self.path(name), self.owners, self.resolver)

    def faults(self, used, listed):
        used = {self.path(name): 'a test' for name in used}
        return check.find_faults(used, listed, self.packages, self.owners, self.resolver)

    def test_paths_meet_their_file_list_entries_through_folder_links(self):
        cases = [
            ('usr/lib/x86_64-linux-gnu/libfoo.so.1', {'libfoo1'}),  # listed under /lib
            ('lib/x86_64-linux-gnu/libfoo.so.1', {'libfoo1'}),
            ('usr/include/../lib/x86_64-linux-gnu/libfoo.so.1', {'libfoo1'}),
            ('usr/include/foo.h', {'foo-dev'}),
            ('lib/../include/foo.h', {'foo-dev'}),  # .. of the link's target: usr/include
            ('usr/include/stray.h', None),
            ('usr/include/missing.h', None),
        ]
        for name, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.owner(name), expected)

    def test_a_link_belongs_to_the_first_package_owning_a_hop(self):
        self.assertEqual(self.owner('usr/lib/x86_64-linux-gnu/libfoo.so'), {'foo-dev'})
        self.assertEqual(self.owner('lib/x86_64-linux-gnu/libfoo.so'), {'foo-dev'})
        self.assertEqual(self.owner('usr/libexec/tool'), {'tool'})

    def test_the_closure_follows_depends_alternatives_and_provides(self):
        self.assertEqual(self.packages.closure(['foo-dev']), {'foo-dev', 'libfoo1', 'pkgconf', 'libc6'})
        self.assertEqual(self.packages.closure(['removed', 'unknown']), set())
        self.assertEqual(sorted(self.packages.base_system()), ['apt', 'base-files', 'coreutils'])

    def test_faults_name_the_package_missing_from_the_list(self):
        missing, unowned = self.faults(['usr/include/foo.h', 'usr/lib/x86_64-linux-gnu/libfoo.so'], ['libfoo1'])
        self.assertEqual(list(missing), ['foo-dev'])
        self.assertEqual(missing['foo-dev'][0], self.path('usr/include/foo.h'))
        self.assertEqual(unowned, {})
        self.assertEqual(self.faults(['usr/include/foo.h', 'usr/libexec/tool'], ['foo-dev', 'tool']), ({}, {}))

    def test_the_base_system_counts_as_listed(self):
        self.assertEqual(self.faults(['usr/share/base.txt'], []), ({}, {}))

    def test_unowned_files_and_uninstalled_listed_packages_are_faults(self):
        missing, unowned = self.faults(['usr/include/stray.h'], ['foo-dev', 'removed'])
        self.assertEqual(missing, {})
        self.assertEqual(set(unowned), {self.path('usr/include/stray.h'), 'removed'})


class RealBuild(unittest.TestCase):
    """The build these tests belong to, checked against the project's own list."""

    @classmethod
    def setUpClass(cls):
        cls.resolver = check.Resolver()
        cls.packages = check.Packages(check.read_status('/var/lib/dpkg'))
        cls.owners = check.read_owners('/var/lib/dpkg', cls.resolver)
        cls.used = check.collect_usage(BUILD_DIR, cls.resolver)
        cls.listed = check.read_list(check.DEFAULT_LIST)

    def faults(self, listed):
        return check.find_faults(self.used, listed, self.packages, self.owners, self.resolver)

    def test_the_full_list_brings_everything(self):
        self.assertEqual(self.faults(self.listed), ({}, {}))

    def test_a_list_without_libxrandr_dev_fails_on_its_header(self):
        self.assertIn('libxrandr-dev', self.listed)
        missing, unowned = self.faults([name for name in self.listed if name != 'libxrandr-dev'])
        self.assertEqual(list(missing), ['libxrandr-dev'])
        self.assertTrue(missing['libxrandr-dev'][0].endswith('/X11/extensions/Xrandr.h'))
        self.assertEqual(unowned, {})

    def test_the_tools_and_modules_of_the_tests_are_checked(self):
        for path in ('/usr/bin/python3', '/usr/bin/mono', '/usr/bin/xvfb-run', '/usr/bin/unzip'):
            with self.subTest(path):
                self.assertIn(path, self.used)
        modules = {reason.split()[2] for reason in self.used.values() if reason.startswith('Python module')}
        self.assertLessEqual({'numpy', 'tifffile', 'unittest'}, modules)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
