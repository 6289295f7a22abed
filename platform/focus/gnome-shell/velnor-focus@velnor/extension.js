// Tells Velnor's focus tracker which window has the focus: owns
// org.velnor.ShellFocus on the session bus, answers Get and signals
// Changed with the focused window's application id and title.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const kInterface = `<node>
  <interface name="org.velnor.ShellFocus">
    <method name="Get">
      <arg type="s" direction="out" name="appId"/>
      <arg type="s" direction="out" name="title"/>
    </method>
    <signal name="Changed">
      <arg type="s" name="appId"/>
      <arg type="s" name="title"/>
    </signal>
  </interface>
</node>`;

// A Wayland window's WM class is its app_id; an X window's, its WM_CLASS
// class.
function describe(window) {
    if (!window)
        return ['', ''];
    return [window.get_wm_class() ?? '', window.get_title() ?? ''];
}

export default class VelnorFocusExtension extends Extension {
    enable() {
        this._window = null;
        this._titleId = 0;
        this._object = Gio.DBusExportedObject.wrapJSObject(kInterface, this);
        this._object.export(Gio.DBus.session, '/org/velnor/ShellFocus');
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.velnor.ShellFocus',
            Gio.BusNameOwnerFlags.NONE, null, null);
        this._focusId = global.display.connect('notify::focus-window', () => this._follow());
        this._follow();
    }

    disable() {
        global.display.disconnect(this._focusId);
        this._watch(null);
        Gio.bus_unown_name(this._nameId);
        this._object.unexport();
        this._object = null;
    }

    Get() {
        return describe(this._window);
    }

    _follow() {
        this._watch(global.display.focus_window);
        this._emit();
    }

    // The focused window's title changes are told too.
    _watch(window) {
        if (this._window && this._titleId)
            this._window.disconnect(this._titleId);
        this._window = window;
        this._titleId = window ? window.connect('notify::title', () => this._emit()) : 0;
    }

    _emit() {
        this._object.emit_signal('Changed', new GLib.Variant('(ss)', describe(this._window)));
    }
}
