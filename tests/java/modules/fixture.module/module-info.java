module fixture.module {
}
