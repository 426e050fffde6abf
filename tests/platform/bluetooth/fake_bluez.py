'''A fake BlueZ for the central's tests: python3 -m dbusmock --session -t fake_bluez.py

An LE adapter, printers whose GATT objects appear when they are connected (each with an
Alias that differs from its Name), a log of the bytes written, and knobs for failures
(connect=ok|fail|hang, hang_s, fail_write_at=<n>, mtu).
Run with Debian's /usr/bin/python3 (it has the dbus and dbusmock modules).
'''
import time

import dbus
from dbusmock import mockobject, OBJECT_MANAGER_IFACE
from dbusmock.templates import bluez5
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 (AddAdapter, AddDevice, ... on the mock)

BUS_NAME, MAIN_OBJ, SYSTEM_BUS, IS_OBJECT_MANAGER = bluez5.BUS_NAME, bluez5.MAIN_OBJ, bluez5.SYSTEM_BUS, True
MOCK, DEV, ADAPTER = bluez5.BLUEZ_MOCK_IFACE, bluez5.DEVICE_IFACE, bluez5.ADAPTER_IFACE
SVC, CHR = 'org.bluez.GattService1', 'org.bluez.GattCharacteristic1'
WRITES = []  # (monotonic s, characteristic path, bytes, type)


def load(mock, parameters):
    bluez5.load(mock, parameters)


def _added(path, iface, props):
    mockobject.objects['/'].EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                                       [dbus.ObjectPath(path), {iface: props}])


@dbus.service.method(MOCK, in_signature='s', out_signature='s')
def AddLeAdapter(self, name):
    path = self.AddAdapter(name, 'till')
    ad = mockobject.objects[path]
    ad.AddMethod(ADAPTER, 'SetDiscoveryFilter', 'a{sv}', '', '')
    ad.AddMethod(ADAPTER, 'StartDiscovery', '', '',
                 lambda a: a.UpdateProperties(ADAPTER, {'Discovering': dbus.Boolean(True)}))
    ad.AddMethod(ADAPTER, 'StopDiscovery', '', '',
                 lambda a: a.UpdateProperties(ADAPTER, {'Discovering': dbus.Boolean(False)}))
    return path


def _connect(dev):
    k = dev.knobs.get('connect', 'ok')
    if k == 'fail':
        raise dbus.exceptions.DBusException('Page Timeout', name='org.bluez.Error.Failed')
    if k == 'hang':
        time.sleep(float(dev.knobs.get('hang_s', '2')))
    if not dev.gatt_added:  # bluetoothd exports GATT only after connecting
        for path, iface, props in dev.gatt:
            if iface == CHR:
                props['MTU'] = dbus.UInt16(int(dev.knobs.get('mtu', '259')))
            mockobject.objects['/'].AddObject(path, iface, props,
                                              [('WriteValue', 'aya{sv}', '', _write)] if iface == CHR else [])
            mockobject.objects[path].knobs = dev.knobs
            _added(path, iface, props)
        dev.gatt_added = True
    dev.UpdateProperties(DEV, {'Connected': dbus.Boolean(True), 'ServicesResolved': dbus.Boolean(True)})


def _disconnect(dev):
    dev.UpdateProperties(DEV, {'Connected': dbus.Boolean(False), 'ServicesResolved': dbus.Boolean(False)})


def _write(chrc, value, options):
    if str(chrc.knobs.get('fail_write_at', '')) == str(len(WRITES) + 1):
        chrc.knobs['fail_write_at'] = ''
        raise dbus.exceptions.DBusException('Not connected', name='org.bluez.Error.Failed')
    WRITES.append((time.monotonic(), chrc.path, bytes(value), str(options.get('type', ''))))


@dbus.service.method(MOCK, in_signature='sssnas', out_signature='s')
def AddPrinter(self, adapter, address, name, rssi, flags):  # name '' => no Name property
    path = self.AddDevice(adapter, address, name)
    dev = mockobject.objects[path]
    if name == '':
        del dev.props[DEV]['Name']
    # bluetoothd's Alias is a name the user gave the device, else its Name, else the address
    # with dashes. Here it never equals the Name, so a central that reads Alias is caught.
    alias = 'My ' + name if name else address.replace(':', '-')
    dev.UpdateProperties(DEV, {'RSSI': dbus.Int16(rssi), 'Alias': dbus.String(alias)})
    dev.knobs, dev.gatt_added, dev.gatt = {}, False, []
    dev.AddMethod(DEV, 'Connect', '', '', _connect)
    dev.AddMethod(DEV, 'Disconnect', '', '', _disconnect)
    _gatt(dev, path, 'service000a', 'char000b', flags)
    return path


def _gatt(dev, path, service, characteristic, flags):
    svc = path + '/' + service
    if not any(p == svc for p, _, _ in dev.gatt):
        dev.gatt.append((svc, SVC, {'UUID': '000018f0-0000-1000-8000-00805f9b34fb', 'Primary': dbus.Boolean(True),
                                    'Device': dbus.ObjectPath(path)}))
    dev.gatt.append((svc + '/' + characteristic, CHR,
                     {'UUID': '00002af1-0000-1000-8000-00805f9b34fb', 'Service': dbus.ObjectPath(svc),
                      'Flags': dbus.Array(flags, signature='s')}))


@dbus.service.method(MOCK, in_signature='sssas', out_signature='')
def AddCharacteristic(self, path, service, characteristic, flags):
    _gatt(mockobject.objects[path], path, service, characteristic, flags)


@dbus.service.method(MOCK, in_signature='s', out_signature='')
def ForgetDevice(self, path):  # bluetoothd drops unpaired devices after a while
    self.RemoveObject(path)


@dbus.service.method(MOCK, in_signature='sss', out_signature='')
def SetKnob(self, path, key, value):
    o = mockobject.objects[path]
    o.knobs = getattr(o, 'knobs', {})
    o.knobs[key] = value


@dbus.service.method(MOCK, in_signature='', out_signature='a(dsays)')
def GetWrites(self):
    return [(t, p, dbus.ByteArray(b), ty) for (t, p, b, ty) in WRITES]
