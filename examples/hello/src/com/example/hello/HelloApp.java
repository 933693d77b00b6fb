package com.example.hello;

import java.util.stream.Collectors;

/**
 * A small application that shows how it was started: its arguments, the Java it runs on and
 * the program the operating system sees.
 */
public final class HelloApp {
    private HelloApp() {
    }

    public static void main(String[] args) {
        System.out.println("Hello from HelloApp, a Java application running as a native program.");
        System.out.println("Arguments (" + args.length + "):");
        for (int i = 0; i < args.length; i++) {
            System.out.println("  [" + i + "] \"" + args[i] + "\"" + nonAsciiCodePoints(args[i]));
        }
        System.out.println("java.version = " + System.getProperty("java.version"));
        System.out.println("java.home    = " + System.getProperty("java.home"));
        System.out.println("process      = "
                + ProcessHandle.current().info().command().orElse("(unknown)"));
    }

    // The code points make a non-ASCII argument checkable even where the terminal cannot show it.
    private static String nonAsciiCodePoints(String text) {
        if (text.chars().allMatch(c -> c < 0x80)) {
            return "";
        }
        return text.codePoints()
                .mapToObj(c -> String.format("U+%04X", c))
                .collect(Collectors.joining(" ", "  (", ")"));
    }
}
