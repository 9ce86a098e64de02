/*
 * Messages between the preview page and the program that shows it.
 *
 * The web view publishes a host object on the page (window.previewHost) when
 * it loads the page; scripts send through previewChannel.send(name, value) and
 * listen with previewChannel.on(name, handler). Messages sent before the host
 * object exists wait in a queue and go out once it appears.
 */
(function (global) {
    'use strict';

    var pending = [];
    var handlers = {};

    function host() {
        return global.previewHost && typeof global.previewHost.receive === 'function' ? global.previewHost : null;
    }

    function flush() {
        var target = host();
        if (!target)
            return false;
        while (pending.length > 0) {
            var message = pending.shift();
            target.receive(message.name, JSON.stringify(message.value === undefined ? null : message.value));
        }
        return true;
    }

    var channel = {
        send: function (name, value) {
            pending.push({ name: String(name), value: value });
            flush();
        },
        on: function (name, handler) {
            if (typeof handler !== 'function')
                return;
            (handlers[name] = handlers[name] || []).push(handler);
        },
        // Called by the program: previewChannel.deliver("name", "json text").
        deliver: function (name, json) {
            var value = null;
            try {
                value = json === undefined || json === '' ? null : JSON.parse(json);
            } catch (e) {
                return false;
            }
            var list = handlers[name] || [];
            for (var i = 0; i < list.length; ++i)
                list[i](value);
            return list.length > 0;
        },
        // Called by the program once it has published the host object.
        hostReady: function () {
            return flush();
        },
        pendingCount: function () {
            return pending.length;
        }
    };

    global.previewChannel = channel;
})(this);
