/*
 * What a document's animations may cost the preview. The web view paints
 * every frame of an animation on the program's window thread, so a page of
 * thousands of animated elements would hold the window for as long as it is
 * shown. The page's animations are held from the start; once it is read, its
 * animated elements are counted a slice at a time: many stay held for good,
 * a few run. Each of those runs for a moment after it starts and then stays
 * paused where it is; when many run at once, or a frame held the page too
 * long, all of them pause at once, and those that start later (in blocks the
 * program replaces) pause as they start. SVG animations pause after the same
 * moment. Only the preview does this: the website keeps the writer's
 * animations as written.
 */
(function (global) {
    'use strict';

    var doc = global.document;
    var MARK = 'data-preview-still';
    var limits = {
        runMs: 5000,      // how long one animation may run
        many: 64,         // this many animated elements pause all of them
        frameMs: 100,     // a frame that took this long pauses all of them
        sliceMs: 10       // the time the count takes a turn of the event loop
    };
    // The program's tests give their own before the page's scripts run.
    var given = global.previewAnimationLimits;
    if (given) {
        for (var key in limits) {
            if (given.hasOwnProperty(key))
                limits[key] = Number(given[key]);
        }
    }
    var hold = null;      // the rule that holds every animation
    var allStill = false;
    var running = [];     // {element, startedAt}
    var watching = false;
    var lastFrame = 0;
    var svgStill = false;

    function now() {
        return Date.now();
    }

    // Heavier than any selector a page is likely to write: an "!important"
    // of the page's own style sheets does not outweigh the rule.
    var STRONG = ':not(#preview-still-a):not(#preview-still-b):not(#preview-still-c):not(#preview-still-d)';

    // The rules live in the page's own empty style element, so that the
    // page's tree stays the one its file builds.
    var sheet = null;
    var own = doc.getElementById('preview-animations');
    if (own && own.sheet)
        sheet = own.sheet;

    // The rule that pauses the elements the selector picks, or null.
    function addStillRule(element) {
        if (!sheet)
            return null;
        var selector = element + STRONG;
        var index = sheet.insertRule(selector + ', ' + selector + '::before, ' + selector + '::after'
            + ' { animation-play-state: paused !important; '
            + '-webkit-animation-play-state: paused !important; }', sheet.cssRules.length);
        return sheet.cssRules[index];
    }

    function removeHold() {
        if (hold === null || !sheet)
            return;
        for (var i = 0; i < sheet.cssRules.length; ++i) {
            if (sheet.cssRules[i] === hold) {
                sheet.deleteRule(i);
                break;
            }
        }
        hold = null;
    }

    // An element's own style attribute may say "!important", which only a
    // declaration of the same attribute outweighs.
    function pauseOwnStyle(element) {
        var style = element && element.style;
        if (!style)
            return;
        if (style.getPropertyPriority('animation-play-state') === 'important'
            || style.getPropertyPriority('-webkit-animation-play-state') === 'important') {
            style.setProperty('animation-play-state', 'paused', 'important');
            style.setProperty('-webkit-animation-play-state', 'paused', 'important');
        }
    }

    // Marked for the rule that pauses it, its ::before and its ::after.
    function pause(element) {
        if (!element || !element.getAttribute)
            return;
        if (element.getAttribute(MARK) === null)
            element.setAttribute(MARK, '');
        pauseOwnStyle(element);
    }

    function pauseSvg() {
        if (svgStill)
            return;
        svgStill = true;
        var svgs = doc.getElementsByTagName('svg');
        for (var i = 0; i < svgs.length; ++i) {
            if (svgs[i].pauseAnimations)
                svgs[i].pauseAnimations();
        }
    }

    // The hold rule stays: it pauses every element but those whose own
    // style says otherwise.
    function stillAll() {
        allStill = true;
        if (hold === null)
            hold = addStillRule('*');
        for (var i = 0; i < running.length; ++i)
            pauseOwnStyle(running[i].element);
        running = [];
        pauseSvg();
    }

    function check() {
        var time = now();
        if (!allStill && lastFrame && time - lastFrame > limits.frameMs) {
            stillAll();
        } else {
            var kept = [];
            for (var i = 0; i < running.length; ++i) {
                if (time - running[i].startedAt >= limits.runMs)
                    pause(running[i].element);
                else
                    kept.push(running[i]);
            }
            running = kept;
        }
        lastFrame = time;
        if (running.length) {
            global.requestAnimationFrame(check);
        } else {
            watching = false;
            lastFrame = 0;
        }
    }

    function watch() {
        if (watching)
            return;
        watching = true;
        lastFrame = 0;
        global.requestAnimationFrame(check);
    }

    function started(event) {
        var element = event.target;
        if (allStill) {
            pauseOwnStyle(element);
            return;
        }
        running.push({ element: element, startedAt: now() });
        if (running.length >= limits.many)
            stillAll();
        else
            watch();
    }

    function isAnimated(element) {
        var style = global.getComputedStyle(element);
        if (!style)
            return false;
        var name = style.animationName || style.webkitAnimationName;
        return !!name && name !== 'none';
    }

    // Whether the rules hold a @keyframes rule (no animation runs without
    // one); true when a sheet cannot be read.
    function hasKeyframes(rules, depth) {
        if (!rules)
            return true;
        for (var i = 0; i < rules.length; ++i) {
            var rule = rules[i];
            if (rule.type === 7 || depth >= 8)
                return true;
            // An imported sheet still loading may hold some.
            if (rule.type === 3 && (!rule.styleSheet || hasKeyframes(rule.styleSheet.cssRules, depth + 1)))
                return true;
            if (rule.cssRules && hasKeyframes(rule.cssRules, depth + 1))
                return true;
        }
        return false;
    }

    function mayAnimate() {
        var sheets = doc.styleSheets;
        for (var i = 0; i < sheets.length; ++i) {
            var rules = null;
            try {
                rules = sheets[i].cssRules;
            } catch (error) {
                return true;
            }
            if (hasKeyframes(rules, 0))
                return true;
        }
        return false;
    }

    // Counts the animated elements a slice at a time: many keep the hold,
    // a few are let go. A page without keyframes is let go at once.
    function count() {
        if (!mayAnimate()) {
            removeHold();
            return;
        }
        var elements = doc.getElementsByTagName('*');
        var index = 0;
        var animated = 0;
        function slice() {
            if (allStill)
                return;
            var end = now() + limits.sliceMs;
            while (index < elements.length) {
                if (isAnimated(elements[index++]) && ++animated >= limits.many) {
                    stillAll();
                    return;
                }
                if ((index & 63) === 0 && now() >= end) {
                    global.setTimeout(slice, 0);
                    return;
                }
            }
            removeHold();
        }
        slice();
    }

    hold = addStillRule('*');
    addStillRule('[' + MARK + ']');
    doc.addEventListener('animationstart', started, true);
    doc.addEventListener('webkitAnimationStart', started, true);
    doc.addEventListener('DOMContentLoaded', function () {
        count();
        // SMIL animations tell nothing when they start: those of the
        // page's SVG pictures pause a moment after it was read.
        if (doc.getElementsByTagName('svg').length)
            global.setTimeout(pauseSvg, limits.runMs);
    });

    // What the program's tests ask: whether all were paused at once, the
    // hold is still on, how many run; and shorter limits.
    global.previewAnimations = {
        setLimits: function (runMs, many, frameMs) {
            limits.runMs = Number(runMs);
            limits.many = Number(many);
            limits.frameMs = Number(frameMs);
        },
        allPaused: function () {
            return allStill;
        },
        held: function () {
            return hold !== null;
        },
        running: function () {
            return running.length;
        }
    };
})(this);
