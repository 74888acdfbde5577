# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a screen reader sees it, through AT-SPI."""

from waiting import DEADLINE, wait_for



class Accessible:
    """The program as a screen reader sees it, through AT-SPI. It also finds
    hidden windows' contents: ask the Desktop what is shown."""

    def __init__(self, pid, timeout=DEADLINE):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid
        self.app = wait_for(self._find_app, timeout, interval=0.2, what="the program on AT-SPI")

    def _find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid and app.childCount:
                    return app
            except Exception:
                continue
        return None

    def nodes(self, root=None):
        """Every accessible below root (the application by default), afresh."""
        if root is None:
            self.app.clear_cache()
            root = self.app
        found = []
        for i in range(root.childCount):
            child = root.getChildAtIndex(i)
            if child is None:
                continue
            found.append(child)
            found += self.nodes(child)
        return found

    def role(self, name):
        """The role constant of that name: "push button" is ROLE_PUSH_BUTTON.
        Roles are compared as constants, since their names change: at-spi2-core
        2.56 calls a push button "button"."""
        return getattr(self.pyatspi, "ROLE_" + name.upper().replace(" ", "_"))

    def has_role(self, node, name):
        return node.getRole() == self.role(name)

    def find(self, role, name=None, root=None):
        """The accessibles below root of the role named (see role())."""
        role = self.role(role)
        return [n for n in self.nodes(root) if n.getRole() == role
                and (name is None or n.name == name)]

    def extents(self, node):
        e = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    def has_state(self, node, state):
        return node.getState().contains(getattr(self.pyatspi, "STATE_" + state.upper()))
