package com.example.helloworld;

/** The smallest application there is: what a startup measurement runs. */
public final class HelloWorld {
    private HelloWorld() {
    }

    public static void main(String[] args) {
        System.out.println("Hello, world!");
    }
}
