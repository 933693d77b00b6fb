// Compiled apart from the other fixtures: a test puts it into the working directory, where no
// class path entry names it.
public final class Stray {
    public static void main(String[] args) {
        System.out.println("stray class loaded");
    }
}
